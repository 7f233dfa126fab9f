#include "lumod/server/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>

namespace lumod::server {
namespace {

// The reason of OpenSSL's latest error, and the queue left empty.
std::string sslReason() {
  unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown failure";
}

}  // namespace

klumo::Error loadTlsContext(boost::asio::ssl::context& ctx, const std::string& certFile,
                            const std::string& keyFile) {
  SSL_CTX* c = ctx.native_handle();
  ERR_clear_error();
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  // Idle kept-alive connections are many: their read and write buffers go
  // back while they wait.
  SSL_CTX_set_mode(c, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_options(c, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_use_certificate_chain_file(c, certFile.c_str()) != 1) {
    return klumo::newError("cannot use the TLS certificate " + certFile + ": " + sslReason());
  }
  if (SSL_CTX_use_PrivateKey_file(c, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return klumo::newError("cannot use the TLS key " + keyFile + ": " + sslReason());
  }
  if (SSL_CTX_check_private_key(c) != 1) {
    ERR_clear_error();
    return klumo::newError("the TLS key " + keyFile + " does not belong to the certificate " +
                           certFile);
  }
  return {};
}

}  // namespace lumod::server
