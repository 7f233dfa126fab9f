#include "http/curl_pool.h"

#include <cstdlib>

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

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

CurlSettings settingsOf(const CurlOptions& options) {
  globalInit();
  CurlSettings s;
  s.unixSocket = options.unixSocket;
  s.connectTimeout = options.connectTimeout;
  // libcurl's built-in bundle path hides OpenSSL's own variables, so the
  // usual ones are applied by the transport.
  s.caFile = env("SSL_CERT_FILE");
  if (s.caFile.empty()) s.caFile = env("CURL_CA_BUNDLE");
  s.caDir = env("SSL_CERT_DIR");
  return s;
}

}  // namespace

CurlHandles::CurlHandles() : easy(curl_easy_init()), multi(curl_multi_init()) {}

CurlHandles::~CurlHandles() {
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

CurlPool::CurlPool(const CurlOptions& options) : settings_(settingsOf(options)) {}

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
