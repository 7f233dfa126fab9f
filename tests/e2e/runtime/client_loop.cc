/*
 * Polls for the serving addresses on one thread and sends requests to them on another. The
 * refresher replaces the shared list, and the sender copies it before each request and files
 * failures under the current phase. Sending begins when serving() first sees the wanted count, so
 * call it before expecting traffic. One mutex guards the list, phase and failures.
 */
#include "client_loop.h"

#include <httplib.h>

namespace klumo::e2e {

ClientLoop::ClientLoop(std::function<std::vector<std::string>()> addresses, std::string path,
                       std::chrono::milliseconds pace)
    : addresses_(std::move(addresses)), path_(std::move(path)), pace_(pace) {
  refresher_ = std::thread([this] { refresh(); });
}

ClientLoop::~ClientLoop() { stop(); }

// May be called again, as the destructor does: joined threads are skipped. It waits for a callback
// or request in progress.
void ClientLoop::stop() {
  stop_ = true;
  if (refresher_.joinable()) refresher_.join();
  if (sender_.joinable()) sender_.join();
}

bool ClientLoop::serving(size_t n) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (told_ && now_.size() == n) {
        if (!sender_.joinable()) sender_ = std::thread([this] { send(); });
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void ClientLoop::phase(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  phase_ = name;
}

std::vector<std::string> ClientLoop::failures() const {
  std::lock_guard<std::mutex> lock(mu_);
  return failures_;
}

void ClientLoop::refresh() {
  while (!stop_) {
    // Called without the lock, so a slow answer does not hold up the sender.
    auto list = addresses_();
    {
      std::lock_guard<std::mutex> lock(mu_);
      // While lumod cannot answer (a restart) the last picture stands; a
      // change that left nothing serving shows as failed requests anyway.
      if (!list.empty()) {
        now_ = std::move(list);
        told_ = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void ClientLoop::send() {
  size_t turn = 0;
  while (!stop_) {
    std::vector<std::string> list;
    {
      std::lock_guard<std::mutex> lock(mu_);
      list = now_;
    }
    ++sent_;
    std::string failure = list.empty() ? "no address serves" : "";
    for (size_t tries = 0; tries < 2 && !list.empty(); ++tries) {
      // The turn also advances on a retry: with three addresses, turn 4 picks index 1 and its
      // retry index 2. A lone address is tried twice.
      const std::string& to = list[turn++ % list.size()];
      httplib::Client cli("http://" + to);
      cli.set_connection_timeout(1);
      cli.set_read_timeout(5);
      auto r = cli.Get(path_);
      if (r && r->status == 200) {
        // Drops the first try's failure, so a request saved by its retry is not recorded.
        failure.clear();
        break;
      }
      failure =
          to + ": " + (r ? "status " + std::to_string(r->status) : httplib::to_string(r.error()));
      if (r || (r.error() != httplib::Error::Connection &&
                r.error() != httplib::Error::ConnectionTimeout)) {
        break;
      }
    }
    if (!failure.empty()) {
      std::lock_guard<std::mutex> lock(mu_);
      failures_.push_back(phase_ + ": " + failure);
    }
    std::this_thread::sleep_for(pace_);
  }
}

}  // namespace klumo::e2e
