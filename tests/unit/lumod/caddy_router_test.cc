// The router through a real caddy, in front of upstreams served by this
// process: it sends a host's requests only to that host's upstreams, moves
// a refused request to another one, keeps a request in flight through an
// update, and comes back when caddy is gone.
#include "lumod/runtime/caddy_router.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "support/free_port.h"
#include "support/temp_dir.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

// An upstream that answers its name; /hold waits until released.
class Upstream {
 public:
  explicit Upstream(std::string name) : name_(std::move(name)) {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(name_, "text/plain");
    });
    server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      held_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
      res.set_content(name_ + " after holding", "text/plain");
    });
    // One request per connection: a connection caddy keeps open would hold
    // stop() for the keep-alive time.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Upstream() {
    release();
    server_.stop();
    thread_.join();
  }
  runtime::Upstream at() const { return {"127.0.0.1", port_, name_}; }
  void awaitHeld() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::string name_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false, released_ = false;
};

class CaddyRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v caddy >/dev/null") != 0) {
      FAIL() << "caddy is not installed (tools/deps installs it)";
    }
    port_ = klumo::testing::freeLoopbackPort();
    options_.listen = "127.0.0.1:" + std::to_string(port_);
    options_.dir = dir_.path() + "/router";
  }
  std::unique_ptr<CaddyRouter> start() {
    auto r = CaddyRouter::start(options_);
    EXPECT_FALSE(r.err) << r.err.text();
    return std::move(r.value);
  }
  // GET through the router with the Host of `evon` in z0: status and body.
  std::pair<int, std::string> get(const std::string& evon, const std::string& path = "/") {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(20, 0);
    auto res = c.Get(path, {{"Host", evon + ".z0.localhost"}});
    if (!res) return {0, httplib::to_string(res.error())};
    return {res->status, res->body};
  }
  std::set<std::string> answerers(const std::string& evon, int n) {
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) {
      auto [status, body] = get(evon);
      EXPECT_EQ(status, 200) << body;
      out.insert(body);
    }
    return out;
  }

  klumo::testing::TempDir dir_;
  CaddyRouter::Options options_;
  int port_ = 0;
};

TEST_F(CaddyRouterTest, AHostGoesOnlyToItsUpstreams) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a"), b("b"), c("c");
  ASSERT_FALSE(router->apply(
      {{"app", "z0", {a.at(), b.at()}}, {"idle", "z0", {}}, {"other", "z0", {c.at()}}}));
  EXPECT_EQ(answerers("app", 10), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(get("idle"), (std::pair<int, std::string>{503, "No instance is serving here yet.\n"}));
  EXPECT_EQ(get("nothing").first, 404);
  EXPECT_EQ(router->address("app", "z0"), "http://app.z0.localhost:" + std::to_string(port_));
  // A region that is no DNS label has no address (and no route).
  EXPECT_EQ(router->address("app", "Z_0"), "");

  // The routes given replace all before them.
  ASSERT_FALSE(router->apply({{"app", "z0", {c.at()}}}));
  EXPECT_EQ(answerers("app", 6), (std::set<std::string>{"c"}));
  EXPECT_EQ(get("other").first, 404);
}

TEST_F(CaddyRouterTest, ARefusedConnectionIsTriedOnAnotherUpstream) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a");
  runtime::Upstream gone{"127.0.0.1", klumo::testing::freeLoopbackPort(), "gone"};
  ASSERT_FALSE(router->apply({{"app", "z0", {gone, a.at()}}}));
  EXPECT_EQ(answerers("app", 20), (std::set<std::string>{"a"}));
}

TEST_F(CaddyRouterTest, AnUpdateKeepsARequestInFlight) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a"), b("b");
  ASSERT_FALSE(router->apply({{"app", "z0", {a.at()}}}));
  auto held = std::async(std::launch::async, [&] { return get("app", "/hold"); });
  a.awaitHeld();
  ASSERT_FALSE(router->apply({{"app", "z0", {b.at()}}}));
  EXPECT_EQ(answerers("app", 4), (std::set<std::string>{"b"}));
  a.release();
  EXPECT_EQ(held.get(), (std::pair<int, std::string>{200, "a after holding"}));
}

// A second router on the same folder takes up the caddy that serves there
// (as a lumod started after one that was killed does) and its routes serve
// on until it applies its own; a caddy that is gone is started again.
TEST_F(CaddyRouterTest, TakesUpTheCaddyThatServesAndStartsOneThatIsGone) {
  auto first = start();
  ASSERT_TRUE(first);
  Upstream a("a"), b("b");
  ASSERT_FALSE(first->apply({{"app", "z0", {a.at()}}}));
  auto second = start();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid(), first->pid());
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"a"}));
  ASSERT_FALSE(second->apply({{"app", "z0", {b.at()}}}));
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"b"}));

  ::kill(second->pid(), SIGKILL);
  ASSERT_FALSE(second->apply({{"app", "z0", {a.at()}}}));
  EXPECT_NE(second->pid(), first->pid());
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"a"}));
  // Stopping the router stops its caddy.
  second.reset();
  EXPECT_EQ(get("app").first, 0);
}

// A lumod started without a router stops the caddy an earlier one left.
TEST_F(CaddyRouterTest, ALeftOverCaddyIsStoppedWhenNoRouterIsAskedFor) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a");
  ASSERT_FALSE(router->apply({{"app", "z0", {a.at()}}}));
  CaddyRouter::stopLeftOver(options_.dir);
  EXPECT_EQ(get("app").first, 0);
  router.reset();  // finds nothing left to stop
}

// Only checked names reach caddy's configuration, where a placeholder
// such as {env.HOME} would be expanded.
TEST(CaddyConfig, LeavesOutWhatIsNoNameOrAddress) {
  CaddySetup setup{"127.0.0.1:8080", "/run/a.sock", "/data", "localhost"};
  std::string config = caddyConfig(setup, {{"app",
                                            "z0",
                                            {{"10.0.0.2", 8080, "i1"},
                                             {"{env.HOME}", 80, "i2"},
                                             {"fd00::2", 8080, "i3"},
                                             {"10.0.0.3", 0, "i4"}}},
                                           {"app", "{env.HOME}", {{"10.0.0.4", 80, "i5"}}},
                                           {"odd", "z0", {{"10.0.0.5;x", 80, "i6"}}}});
  auto j = nlohmann::json::parse(config);
  const auto& routes = j["apps"]["http"]["servers"]["lumo"]["routes"];
  ASSERT_EQ(routes.size(), 3u);  // app.z0, odd.z0 and the 404 for any other host
  EXPECT_EQ(routes[0]["match"][0]["host"], nlohmann::json({"app.z0.localhost"}));
  EXPECT_EQ(routes[0]["handle"][0]["upstreams"],
            nlohmann::json::parse(R"([{"dial":"10.0.0.2:8080"},{"dial":"[fd00::2]:8080"}])"));
  EXPECT_EQ(routes[1]["handle"][0]["status_code"], 503);
  // A GET or HEAD that failed on a configuration replaced meanwhile is
  // tried once more, by the same proxy; a 503 route needs no second try.
  const auto& again = j["apps"]["http"]["servers"]["lumo"]["errors"]["routes"];
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["match"],
            nlohmann::json::parse(R"([{"host":["app.z0.localhost"],"method":["GET","HEAD"]}])"));
  EXPECT_EQ(again[0]["handle"], routes[0]["handle"]);
  EXPECT_EQ(config.find("env.HOME"), std::string::npos);
  EXPECT_EQ(j["admin"]["listen"], "unix//run/a.sock");
}

TEST(CaddyRouterStart, Refusals) {
  klumo::testing::TempDir dir;
  struct Case {
    std::string listen, domain, error;
  } cases[] = {
      {"127.0.0.1:8080", "Example.COM",
       "the router's domain \"Example.COM\" is not a DNS name of lower-case letters, digits, '-' "
       "and '.'"},
      {"127.0.0.1:8080", "a..b",
       "the router's domain \"a..b\" is not a DNS name of lower-case letters, digits, '-' and '.'"},
      {"127.0.0.1:0", "localhost",
       "the router's listen address is HOST:PORT with a port from 1 to 65535, got 127.0.0.1:0"},
      {"8080", "localhost",
       "the router's listen address is HOST:PORT with a port from 1 to 65535, got 8080"},
  };
  for (const auto& c : cases) {
    auto r = CaddyRouter::start({c.listen, c.domain, dir.path() + "/router", "caddy"});
    EXPECT_EQ(r.err.text(), c.error);
  }
}

}  // namespace
}  // namespace lumod::testing
