/*
 * Sends requests to a local port from one background thread, which starts in the constructor and
 * ends in stop(). The test's thread reads the success count through an atomic, while the phase
 * name and the failures are shared under mu_.
 */
#include "request_loop.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace klumo::e2e {

RequestLoop::RequestLoop(int port, std::string host, std::string path, int everyMs,
                         std::string method)
    : port_(port),
      host_(std::move(host)),
      path_(std::move(path)),
      method_(std::move(method)),
      everyMs_(everyMs) {
  thread_ = std::thread([this] { run(); });
}

// May be called again, as the destructor does; it waits for a request in flight to finish.
void RequestLoop::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void RequestLoop::phase(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  phase_ = name;
}

std::vector<std::string> RequestLoop::failures() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failures_;
}

// The target counts from the call: with 37 answered and n of 5 it waits for 42. Failures do not
// count towards it.
bool RequestLoop::awaitMore(int n, int seconds) const {
  int until = ok_.load() + n;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (ok_.load() < until) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void RequestLoop::run() {
  auto next = std::chrono::steady_clock::now();
  while (!stop_) {
    // A fresh connection each time, as many separate clients would make.
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(20, 0);
    httplib::Headers headers = {{"Host", host_}};
    auto res = method_ == "POST" ? c.Post(path_, headers, "", "text/plain") : c.Get(path_, headers);
    if (res && res->status == 200) {
      ++ok_;
    } else {
      std::lock_guard<std::mutex> lock(mu_);
      failures_.push_back((phase_.empty() ? "" : phase_ + ": ") + "after " +
                          std::to_string(ok_.load()) + " answered: " +
                          (res ? std::to_string(res->status) + " " + res->body
                               : "no answer: " + httplib::to_string(res.error())));
    }
    // An answer after 12 ms of a 50 ms pace leaves a 38 ms wait; one after 130 ms is followed at
    // once, without a burst for the missed slots.
    next = std::max(next + std::chrono::milliseconds(everyMs_), std::chrono::steady_clock::now());
    std::this_thread::sleep_until(next);
  }
}

}  // namespace klumo::e2e
