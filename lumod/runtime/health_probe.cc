#include "lumod/runtime/health_probe.h"

#include <curl/curl.h>

namespace lumod::runtime {
namespace {

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

std::string answerOf(CURLcode rc, long status, long timeoutMs) {
  switch (rc) {
    case CURLE_OK: return "answered " + std::to_string(status);
    case CURLE_OPERATION_TIMEDOUT: return "timed out after " + std::to_string(timeoutMs) + " ms";
    case CURLE_COULDNT_CONNECT: return "was refused a connection";
    default: return std::string("failed: ") + curl_easy_strerror(rc);
  }
}

}  // namespace

std::string probeTarget(std::string_view path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : path) {
    if (ch <= 0x20 || ch >= 0x7f || ch == '#') {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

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
    // Sent as written: no "/./" or "/../" folded away.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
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
    p->answer = answerOf(m->data.result, status, p->timeoutMs);
  }
  for (CURL* h : handles) {
    curl_multi_remove_handle(multi, h);
    curl_easy_cleanup(h);
  }
  curl_multi_cleanup(multi);
}

}  // namespace lumod::runtime
