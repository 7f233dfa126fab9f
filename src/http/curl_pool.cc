#include "http/curl_pool.h"

namespace klumo::http {

namespace {

constexpr size_t kMaxIdle = 8;

}  // namespace

void globalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

CurlHandles::CurlHandles() : easy(curl_easy_init()), multi(curl_multi_init()) {}

CurlHandles::~CurlHandles() {
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

CurlPool::CurlPool(CurlOptions options) : options_(std::move(options)) { globalInit(); }

std::unique_ptr<CurlHandles> CurlPool::take() {
  {
    std::lock_guard<std::mutex> g(idleMu_);
    if (!idle_.empty()) {
      auto h = std::move(idle_.back());
      idle_.pop_back();
      return h;
    }
  }
  return std::make_unique<CurlHandles>();
}

void CurlPool::give(std::unique_ptr<CurlHandles> h) {
  std::lock_guard<std::mutex> g(idleMu_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(h));
}

}  // namespace klumo::http
