// The libcurl handles behind one transport: a pool of idle handle pairs
// (an easy handle and the multi handle that drives it). A multi handle keeps
// the connections, DNS answers and TLS sessions of the transfers it ran, so
// handing the most recently used pair out first reuses them; requests made
// at the same time get pairs of their own.
//
// A share object would let all pairs use one connection cache, but its
// locking costs more per request than the whole rest of the transport, and
// this program sends its requests one after another.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http/transport.h"

namespace klumo::http {

// What every request of one transport shares.
struct CurlSettings {
  std::string unixSocket;  // empty for TCP
  std::chrono::milliseconds connectTimeout{0};
  // The trusted roots named by the environment, empty when it names none.
  std::string caFile, caDir;
};

// The options of a request that depend on its kind: its method, whether
// it sends a body, and whether it goes around the proxy.
struct CurlShape {
  std::string method;  // empty while no options are set
  bool body = false;
  bool direct = false;
  bool operator==(const CurlShape&) const = default;
};

// One handle pair and what it keeps from one request to the next, so that a
// request like the one before costs no new setup: libcurl keeps an option
// until it is set again.
struct CurlHandles {
  CurlHandles();
  ~CurlHandles();
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;

  CURL* easy;
  CURLM* multi;
  char errbuf[CURL_ERROR_SIZE] = {};
  // The kind of request the options in place are for.
  CurlShape shape;
  std::string url;  // the URL in place
  std::string nextUrl;  // where the next request's URL is made
  // The last host name looked at, and whether it goes around the proxy.
  std::string proxyHost;
  bool direct = false;
  // The header list in place: its nodes point into `lineText` at
  // `lineStarts`; all are kept and refilled so that their storage is reused.
  std::string lineText;
  std::vector<size_t> lineStarts;
  std::vector<curl_slist> nodes;
};

class CurlPool {
 public:
  // Reads the trusted roots from the environment (SSL_CERT_FILE, else
  // CURL_CA_BUNDLE; SSL_CERT_DIR) once, for all the requests to come.
  explicit CurlPool(const CurlOptions& options);
  CurlPool(const CurlPool&) = delete;
  CurlPool& operator=(const CurlPool&) = delete;

  const CurlSettings& settings() const { return settings_; }
  // An idle pair, not in its multi handle, its options as the last request
  // through it left them (none for a new pair).
  std::unique_ptr<CurlHandles> take();
  // Hands back a pair whose easy handle is no longer in its multi handle.
  void give(std::unique_ptr<CurlHandles> h);

 private:
  const CurlSettings settings_;
  std::mutex idleMu_;
  std::vector<std::unique_ptr<CurlHandles>> idle_;
};

}  // namespace klumo::http
