// A client that keeps sending requests while a test changes what serves: one
// GET every `pace` to the next of the addresses it was last told serve, as a
// router would send them. A connection that is refused is tried once on
// another address, as the router retries a dial that fails (refused or
// timed out: the request never reached an instance); any other failure, a
// status other than 200, or no address to send to, is a failed request.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace klumo::e2e {

class ClientLoop {
 public:
  // `addresses` gives HOST:PORT of what serves now, or nothing when it cannot
  // tell; it is asked every 100 ms.
  ClientLoop(std::function<std::vector<std::string>()> addresses, std::string path,
             std::chrono::milliseconds pace = std::chrono::milliseconds(50));
  ~ClientLoop();

  // Waits until the addresses hold `n` entries (for up to 60 s); false if never.
  bool serving(size_t n);
  void stop();
  // Names what the test does now, for the failures that happen meanwhile.
  void phase(const std::string& name);

  int sent() const { return sent_; }
  // What failed, one line each ("redeploy: 10.0.0.3:8080: status 502").
  std::vector<std::string> failures() const;

 private:
  void refresh();
  void send();

  std::function<std::vector<std::string>()> addresses_;
  std::string path_;
  std::chrono::milliseconds pace_;
  mutable std::mutex mu_;
  std::vector<std::string> now_;
  std::string phase_;
  bool told_ = false;
  std::vector<std::string> failures_;
  std::atomic<int> sent_{0};
  std::atomic<bool> stop_{false};
  std::thread refresher_, sender_;
};

}  // namespace klumo::e2e
