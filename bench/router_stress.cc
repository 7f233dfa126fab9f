// The router under many changes of routes: requests at a steady rate (half
// on kept-alive connections, half on a fresh one each) through a real
// haproxy while its routes change every few milliseconds, with one growth
// of the pool (a reload) half way. Every upstream stays up, as lumod stops
// an instance only after the router has left it out: any request that
// fails is the router's doing. Run by hand:
//   build/normal/bench/router_stress [SECONDS] [REQUESTS_A_SECOND] [CHANGE_EVERY_MS]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumod/runtime/haproxy_router.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

namespace {

using lumod::runtime::HaproxyRouter;
using lumod::runtime::Route;
using lumod::runtime::Upstream;

struct Server {
  httplib::Server http;
  int port = 0;
  std::thread thread;
};

struct Tally {
  std::atomic<long> ok{0}, failed{0};
  std::mutex mu;
  std::map<std::string, long> why;
  void fail(const std::string& reason) {
    ++failed;
    std::lock_guard<std::mutex> lock(mu);
    ++why[reason];
  }
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  int rate = argc > 2 ? std::atoi(argv[2]) : 200;
  int everyMs = argc > 3 ? std::atoi(argv[3]) : 20;
  constexpr int kUpstreams = 6, kClients = 8;

  std::vector<std::unique_ptr<Server>> servers;
  for (int i = 0; i < kUpstreams; ++i) {
    auto s = std::make_unique<Server>();
    s->http.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    s->port = s->http.bind_to_any_port("127.0.0.1");
    auto* raw = s.get();
    s->thread = std::thread([raw] { raw->http.listen_after_bind(); });
    servers.push_back(std::move(s));
  }
  klumo::testing::TempDir dir;
  int port = klumo::testing::freeLoopbackPort();
  auto router = HaproxyRouter::start(
      {"127.0.0.1:" + std::to_string(port), "localhost", dir.path() + "/router", "haproxy"});
  if (router.err) {
    std::fprintf(stderr, "%s\n", router.err.text().c_str());
    return 1;
  }
  auto up = [&](int i) {
    return Upstream{"127.0.0.1", servers[i % kUpstreams]->port, "u" + std::to_string(i)};
  };
  // Each change: app.z0 on two or three of the upstreams (one of the last
  // change always stays, as during a rollout), and a few other routes come
  // and go.
  auto routesAt = [&](long n, bool wide) {
    std::vector<Route> routes{{"app", "z0", {up(n), up(n + 1)}}};
    if (n % 3 == 0) routes[0].upstreams.push_back(up(n + 2));
    for (int e = 0; e < (wide ? 20 : static_cast<int>(n % 5)); ++e) {
      routes.push_back({"e" + std::to_string(e), "z0", {up(n + e)}});
    }
    return routes;
  };
  if (auto err = router.value->apply(routesAt(0, false))) {
    std::fprintf(stderr, "%s\n", err.text().c_str());
    return 1;
  }

  Tally tally;
  std::atomic<bool> stop{false};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      bool keep = c % 2 == 0;
      auto pace = std::chrono::microseconds(1000000L * kClients / rate);
      auto next = std::chrono::steady_clock::now();
      std::unique_ptr<httplib::Client> kept;
      while (!stop) {
        std::unique_ptr<httplib::Client> fresh;
        httplib::Client* client = nullptr;
        if (keep) {
          if (!kept) {
            kept = std::make_unique<httplib::Client>("127.0.0.1", port);
            kept->set_keep_alive(true);
          }
          client = kept.get();
        } else {
          fresh = std::make_unique<httplib::Client>("127.0.0.1", port);
          client = fresh.get();
        }
        client->set_read_timeout(10, 0);
        auto res = client->Get("/", {{"Host", "app.z0.localhost"}});
        if (res && res->status == 200) {
          ++tally.ok;
        } else {
          tally.fail(
              std::string(keep ? "kept-alive: " : "fresh: ") +
              (res ? "status " + std::to_string(res->status) : httplib::to_string(res.error())));
          kept.reset();
        }
        next += pace;
        std::this_thread::sleep_until(next);
      }
    });
  }
  long changes = 0;
  bool grown = false;
  auto half = std::chrono::steady_clock::now() + std::chrono::seconds(seconds) / 2;
  std::vector<double> applyMs;
  while (std::chrono::steady_clock::now() < deadline) {
    bool wide = !grown && std::chrono::steady_clock::now() > half;
    grown = grown || wide;
    auto t0 = std::chrono::steady_clock::now();
    if (auto err = router.value->apply(routesAt(++changes, wide))) {
      std::fprintf(stderr, "change %ld: %s\n", changes, err.text().c_str());
    }
    applyMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  stop = true;
  for (auto& t : clients) t.join();
  std::sort(applyMs.begin(), applyMs.end());
  std::printf(
      "%d s at %d requests a second: %ld answered, %ld failed; %ld changes of routes "
      "(one every %d ms, one of them growing the pool), a change took %.1f ms median, "
      "%.1f ms max\n",
      seconds, rate, tally.ok.load(), tally.failed.load(), changes, everyMs,
      applyMs[applyMs.size() / 2], applyMs.back());
  for (const auto& [why, n] : tally.why) std::printf("  %ld x %s\n", n, why.c_str());
  router.value.reset();
  for (auto& s : servers) {
    s->http.stop();
    s->thread.join();
  }
  return tally.failed.load() == 0 ? 0 : 1;
}
