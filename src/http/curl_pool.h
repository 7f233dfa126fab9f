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

#include <memory>
#include <mutex>
#include <vector>

#include "http/transport.h"

namespace klumo::http {

// Sets libcurl up for the process, once, before its first handle.
void globalInit();

// One handle pair. Each request sets all its options anew, so nothing of
// the request before lingers but the connections the multi handle keeps.
struct CurlHandles {
  CurlHandles();
  ~CurlHandles();
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;

  CURL* easy;
  CURLM* multi;
  char errbuf[CURL_ERROR_SIZE] = {};
};

class CurlPool {
 public:
  explicit CurlPool(CurlOptions options);
  CurlPool(const CurlPool&) = delete;
  CurlPool& operator=(const CurlPool&) = delete;

  const CurlOptions& options() const { return options_; }
  // An idle pair, not in its multi handle.
  std::unique_ptr<CurlHandles> take();
  // Hands back a pair whose easy handle is no longer in its multi handle.
  void give(std::unique_ptr<CurlHandles> h);

 private:
  const CurlOptions options_;
  std::mutex idleMu_;
  std::vector<std::unique_ptr<CurlHandles>> idle_;
};

}  // namespace klumo::http
