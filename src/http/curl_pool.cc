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

CurlPool::CurlPool() {
  globalInit();
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlPool::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlPool::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlPool::~CurlPool() {
  for (auto& h : idle_) {
    curl_easy_cleanup(h.easy);
    curl_multi_cleanup(h.multi);
  }
  curl_share_cleanup(share_);
}

void CurlPool::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CurlPool*>(self)->locks_[data].lock();
}

void CurlPool::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlPool*>(self)->locks_[data].unlock();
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
  curl_easy_setopt(h.easy, CURLOPT_SHARE, share_);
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
