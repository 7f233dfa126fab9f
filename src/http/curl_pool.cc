#include "http/curl_pool.h"

namespace klumo::http {

namespace {

constexpr size_t kMaxIdle = 8;

void globalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

CurlPool::CurlPool() { globalInit(); }

CurlPool::~CurlPool() {
  for (auto& h : idle_) {
    curl_easy_cleanup(h.easy);
    curl_multi_cleanup(h.multi);
  }
}

CurlHandles CurlPool::take() {
  CurlHandles h;
  {
    std::lock_guard<std::mutex> g(idleMu_);
    if (!idle_.empty()) {
      h = idle_.back();
      idle_.pop_back();
    }
  }
  if (h.easy == nullptr) {
    h.easy = curl_easy_init();
    h.multi = curl_multi_init();
  } else {
    curl_easy_reset(h.easy);
  }
  return h;
}

void CurlPool::give(CurlHandles h) {
  {
    std::lock_guard<std::mutex> g(idleMu_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(h);
      return;
    }
  }
  curl_easy_cleanup(h.easy);
  curl_multi_cleanup(h.multi);
}

}  // namespace klumo::http
