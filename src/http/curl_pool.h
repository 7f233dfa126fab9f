// The libcurl handles behind one transport: a share object so that
// connections, DNS answers and TLS sessions are reused by every request the
// transport sends, and a pool of idle handle pairs so that a request costs
// no handle set-up.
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

  // A pair whose easy handle is reset and joined to the share object, and
  // not yet added to its multi handle.
  CurlHandles take();
  // Hands back a pair whose easy handle is no longer in its multi handle.
  void give(CurlHandles h);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
  std::mutex idleMu_;
  std::vector<CurlHandles> idle_;
};

}  // namespace klumo::http
