#include "http/multi_get.h"

#include <curl/curl.h>

#include <memory>

#include "http/curl_failure.h"
#include "http/curl_options.h"
#include "http/curl_pool.h"
#include "text/duration.h"

namespace klumo::http {
namespace {

// How long one wait for the sockets lasts before the context is looked at
// again.
constexpr int kPollMs = 10;

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

struct Transfer {
  CURL* easy = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  CurlHeaderList lines;
  std::string target;
  bool running = false;
  size_t index = 0;  // its place among the checks
};

}  // namespace

std::vector<StatusAnswer> getStatuses(const Ctx& ctx, const std::vector<StatusCheck>& checks,
                                      const CurlOptions& options) {
  std::vector<StatusAnswer> answers(checks.size());
  if (checks.empty()) return answers;
  globalInit();
  CURLM* multi = curl_multi_init();
  std::vector<Transfer> transfers(checks.size());
  int running = 0;
  for (size_t i = 0; i < checks.size(); ++i) {
    auto req = NewRequest("GET", checks[i].url);
    if (req.err) {
      answers[i].err = req.err;
      continue;
    }
    Transfer& t = transfers[i];
    t.easy = curl_easy_init();
    t.target = curlTarget(req.value->url, options);
    t.lines = applyRequest(t.easy, t.errbuf, options, *req.value, CurlBody{},
                           {discard, discard, nullptr, nullptr});
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(checks[i].timeout.count()));
    t.index = i;
    curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
    if (curl_multi_add_handle(multi, t.easy) == CURLM_OK) {
      t.running = true;
      ++running;
    } else {
      answers[i].err = newError("cannot start the request");
    }
  }
  Error stopped;
  while (running > 0) {
    if (ctx) stopped = ctx->err();
    if (stopped) break;
    int active = 0;
    curl_multi_perform(multi, &active);
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
      if (m->msg != CURLMSG_DONE) continue;
      Transfer* done = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &done);
      Transfer& t = *done;
      const size_t i = t.index;
      if (m->data.result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        answers[i].status = static_cast<int>(status);
      } else if (m->data.result == CURLE_OPERATION_TIMEDOUT) {
        answers[i].err = newError("timed out after " + text::durationString(checks[i].timeout));
        answers[i].timedOut = true;
      } else {
        answers[i].unconnected = m->data.result == CURLE_COULDNT_CONNECT;
        CurlFailure f{m->data.result,
                      t.errbuf[0] ? std::string(t.errbuf) : curl_easy_strerror(m->data.result), 0,
                      !options.unixSocket.empty(), t.target};
        curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &f.osErr);
        answers[i].err = curlFailure(f, options);
      }
      curl_multi_remove_handle(multi, t.easy);
      t.running = false;
      --running;
    }
    if (running > 0) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  for (size_t i = 0; i < transfers.size(); ++i) {
    Transfer& t = transfers[i];
    if (t.running) {
      curl_multi_remove_handle(multi, t.easy);
      answers[i].err = stopped;
    }
    if (t.easy) curl_easy_cleanup(t.easy);
  }
  curl_multi_cleanup(multi);
  return answers;
}

}  // namespace klumo::http
