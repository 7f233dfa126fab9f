#include "lumod/runtime/health_probe.h"

#include <curl/curl.h>

#include "lumod/state/metrics.h"

namespace lumod::runtime {
namespace {

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

void runProbes(std::vector<Probe>& probes) {
  if (probes.empty()) return;
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  for (auto& p : probes) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, p.url.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, p.timeoutMs);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_PRIVATE, &p);
    curl_multi_add_handle(multi, h);
    handles.push_back(h);
  }
  int running = 0;
  do {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  } while (running > 0);
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    Probe* p = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
    long status = 0;
    curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    p->healthy = m->data.result == CURLE_OK && status >= 200 && status < 400;
    if (!p->healthy) state::metrics().countProbeFailure();
  }
  for (CURL* h : handles) {
    curl_multi_remove_handle(multi, h);
    curl_easy_cleanup(h);
  }
  curl_multi_cleanup(multi);
}

}  // namespace lumod::runtime
