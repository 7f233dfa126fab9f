// The seam where requests leave the program: a Transport sends one request
// and returns the response (status and headers read, the body streaming).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "http/request.h"
#include "os/net.h"

namespace klumo::http {

class Transport {
 public:
  virtual ~Transport() = default;

  // Sends `req` once (no redirects followed) and returns the response as
  // soon as its head has arrived. A done `ctx` aborts the exchange, the
  // reading of the body included, and the failure is the context's error.
  // The transport may change `req` (a signer sets a header, buffers the
  // body), so a request belongs to one call at a time.
  virtual Result<std::unique_ptr<Response>> RoundTrip(const Ctx& ctx, Request& req) = 0;

  // The transport this one wraps, or nullptr.
  virtual std::shared_ptr<Transport> NestedObject() const { return nullptr; }
};

struct CurlOptions {
  // When set, every connection goes to this unix socket; the URL's host
  // still names the Host header.
  std::string unixSocket;
  // How long making a connection may take.
  std::chrono::milliseconds connectTimeout{30000};
  // The values of SSL_CERT_FILE, CURL_CA_BUNDLE and SSL_CERT_DIR in the
  // caller's environment, empty when unset. SSL_CERT_FILE, else
  // CURL_CA_BUNDLE, names the trusted roots, the folder adds hashed
  // certificates; with none set the system's roots are trusted.
  std::string sslCertFile, curlCaBundle, sslCertDir;
  // The system's proxy settings for http and https URLs, given when the
  // environment sets no proxy variable for that scheme (libcurl reads those
  // itself); empty: none.
  os::ProxySetting systemProxyHttp, systemProxyHttps;
  // Connections go straight to the URL's host, never through a proxy (for
  // peers on this machine's own networks, such as containers).
  bool direct = false;
  // How long one wait for the sockets lasts before the context is looked
  // at again: the bound on how late a cancellation is noticed, and the pace
  // at which a quiet stream wakes its reader's thread.
  std::chrono::milliseconds pollInterval{10};
  // A request that has sent and received no byte for this long fails;
  // zero means no limit (a stream may rightly pause for as long as it likes).
  std::chrono::milliseconds stallTimeout{0};
};

// A connection that could not be made: refused (by the server or a proxy),
// no such socket, no answer within the connect limit, or an unknown host.
// Nothing was sent.
class DialError : public TextError {
 public:
  using TextError::TextError;
};

// A libcurl transport with its own connection pool. Proxies come from
// http_proxy / https_proxy / no_proxy (never for loopback names),
// certificates are always verified.
std::shared_ptr<Transport> NewCurlTransport(const CurlOptions& options = {});

// The process-wide default transport, shared so that connections are reused
// across clients.
std::shared_ptr<Transport> DefaultTransport();

}  // namespace klumo::http
