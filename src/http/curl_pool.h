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

#include <mutex>
#include <vector>

namespace klumo::http {

struct CurlHandles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};

class CurlPool {
 public:
  CurlPool();
  ~CurlPool();
  CurlPool(const CurlPool&) = delete;
  CurlPool& operator=(const CurlPool&) = delete;

  // A pair whose easy handle is reset and not in its multi handle.
  CurlHandles take();
  // Hands back a pair whose easy handle is no longer in its multi handle.
  void give(CurlHandles h);

 private:
  std::mutex idleMu_;
  std::vector<CurlHandles> idle_;
};

}  // namespace klumo::http
