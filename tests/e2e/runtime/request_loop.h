// A client of the router, as a user's would be: one GET (or `method`) of
// PATH with the Host of an evon every `everyMs` on a thread of its own, the
// next once the last is answered, counting what was answered 200 and keeping
// what was not. A POST is never sent twice by the router, so one cut off at
// its instance fails.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace klumo::e2e {

class RequestLoop {
 public:
  RequestLoop(int port, std::string host, std::string path = "/health", int everyMs = 50,
              std::string method = "GET");
  ~RequestLoop() { stop(); }

  void stop();
  // Names what the test does now, for the failures that happen meanwhile.
  void phase(const std::string& name);
  int answered() const { return ok_.load(); }
  // Each request not answered 200: "PHASE: after N answered: STATUS BODY"
  // (no "PHASE: " before the first phase is named) or the client's error
  // in place of status and body.
  std::vector<std::string> failures() const;
  // Waits until `n` more requests than now were answered 200; false when
  // that takes longer than `seconds`.
  bool awaitMore(int n, int seconds = 60) const;

 private:
  void run();

  int port_;
  std::string host_, path_, method_;
  int everyMs_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ok_{0};
  mutable std::mutex mu_;
  std::string phase_;
  std::vector<std::string> failures_;
  std::thread thread_;
};

}  // namespace klumo::e2e
