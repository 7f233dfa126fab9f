/*
 * Fills an OpenSSL server context from a certificate file and a key file, stopping at the first
 * failure with an error that names the file. Both files are opened once beforehand, so that a
 * missing file or a denied permission is told apart from bad PEM content.
 */
#include "lumod/server/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ssl/context.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace lumod::server {
namespace {

// OpenSSL says "system lib" of a file it cannot open: say what the system said.
klumo::Error unreadable(const std::string& what, const std::string& path) {
  std::ifstream in(path);
  if (in) return {};
  return klumo::newError("cannot read the TLS " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

klumo::Error loadTlsContext(boost::asio::ssl::context& ctx, const std::string& certFile,
                            const std::string& keyFile) {
  if (auto err = unreadable("certificate", certFile)) return err;
  if (auto err = unreadable("key", keyFile)) return err;
  SSL_CTX* c = ctx.native_handle();
  // OpenSSL's error queue belongs to the thread; entries left by earlier calls are dropped here.
  ERR_clear_error();
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  // Idle kept-alive connections are many: their read and write buffers go
  // back while they wait.
  SSL_CTX_set_mode(c, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_options(c, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_use_certificate_chain_file(c, certFile.c_str()) != 1) {
    ERR_clear_error();
    return klumo::newError("the TLS certificate " + certFile + " holds no PEM certificate");
  }
  // The certificate must be loaded by now: OpenSSL compares the new key with it, and that is how a
  // mismatch shows up here.
  if (SSL_CTX_use_PrivateKey_file(c, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    // Read before the queue is cleared, which would lose the reason.
    bool mismatch = ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH;
    ERR_clear_error();
    if (mismatch) {
      return klumo::newError("the TLS key " + keyFile + " does not belong to the certificate " +
                             certFile);
    }
    return klumo::newError("the TLS key " + keyFile + " holds no PEM private key");
  }
  if (SSL_CTX_check_private_key(c) != 1) {
    ERR_clear_error();
    return klumo::newError("the TLS key " + keyFile + " does not belong to the certificate " +
                           certFile);
  }
  return {};
}

}  // namespace lumod::server
