// The router through a real haproxy, in front of upstreams served by this
// process: it sends a host's requests only to that host's upstreams, moves
// a refused request to another one, keeps a request in flight through an
// update, grows its pool, and comes back when haproxy is gone.
#include "lumod/runtime/haproxy_router.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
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
    // One request per connection: a connection kept open would hold stop()
    // for the keep-alive time.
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

class HaproxyRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v haproxy >/dev/null") != 0) {
      FAIL() << "haproxy is not installed (tools/deps installs it)";
    }
    port_ = klumo::testing::freeLoopbackPort();
    options_.listen = "127.0.0.1:" + std::to_string(port_);
    options_.dir = dir_.path() + "/router";
  }
  std::unique_ptr<HaproxyRouter> start() {
    auto r = HaproxyRouter::start(options_);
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
  HaproxyRouter::Options options_;
  int port_ = 0;
};

TEST_F(HaproxyRouterTest, AHostGoesOnlyToItsUpstreams) {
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

// An upstream that reads each request and closes the connection without
// an answer, counting them.
class Dropper {
 public:
  Dropper() {
    fd_ = klumo::testing::listenOnLoopback(64, port_);
    thread_ = std::thread([this] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        char buf[65536];
        if (::recv(c, buf, sizeof buf, 0) > 0) ++dropped_;
        ::close(c);
      }
    });
  }
  ~Dropper() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  runtime::Upstream at() const { return {"127.0.0.1", port_, "dropper"}; }
  int dropped() const { return dropped_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

// A refused connection is tried on another upstream, whatever the method
// (the request never left haproxy); a request an upstream took and dropped
// unanswered is tried again only when it is a GET or HEAD, as a POST may
// have done its work.
TEST_F(HaproxyRouterTest, ARefusedOrDroppedRequestIsTriedOnAnotherUpstreamWhenThatIsSafe) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a");
  runtime::Upstream gone{"127.0.0.1", klumo::testing::freeLoopbackPort(), "gone"};
  ASSERT_FALSE(router->apply({{"app", "z0", {gone, a.at()}}}));
  EXPECT_EQ(answerers("app", 20), (std::set<std::string>{"a"}));
  httplib::Client c("127.0.0.1", port_);
  for (int i = 0; i < 6; ++i) {
    auto res = c.Post("/", {{"Host", "app.z0.localhost"}}, "x", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);  // a's answer: it has no POST route
  }

  Dropper dropper;
  ASSERT_FALSE(router->apply({{"app", "z0", {dropper.at(), a.at()}}}));
  EXPECT_EQ(answerers("app", 10), (std::set<std::string>{"a"}));
  int droppedGets = dropper.dropped();
  EXPECT_GT(droppedGets, 0);
  int answered = 0, failed = 0;
  for (int i = 0; i < 10; ++i) {
    auto res = httplib::Client("127.0.0.1", port_)
                   .Post("/", {{"Host", "app.z0.localhost"}}, "x", "text/plain");
    ASSERT_TRUE(res);
    (res->status == 404 ? answered : failed) += 1;
    if (res->status != 404) {
      EXPECT_EQ(res->status, 502);
    }
  }
  // Each POST reached one upstream once: the dropper's went no further.
  EXPECT_GT(failed, 0);
  EXPECT_EQ(dropper.dropped() - droppedGets, failed);
  EXPECT_EQ(answered + failed, 10);
}

TEST_F(HaproxyRouterTest, AnUpdateKeepsARequestInFlight) {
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

// A second router on the same folder takes up the haproxy that serves there
// (as a lumod started after one that was killed does) and its routes serve
// on until it applies its own; a haproxy that is gone is started again with
// the routes it served.
TEST_F(HaproxyRouterTest, TakesUpTheHaproxyThatServesAndStartsOneThatIsGone) {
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

  // The master is this process's child (the first router started it).
  pid_t master = second->pid();
  ::kill(master, SIGKILL);
  ::waitpid(master, nullptr, 0);
  auto err = second->apply({{"app", "z0", {a.at()}}});
  ASSERT_FALSE(err) << err.text();
  EXPECT_NE(second->pid(), first->pid());
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"a"}));
  // Stopping the router stops its haproxy.
  second.reset();
  EXPECT_EQ(get("app").first, 0);
}

// A lumod told another listen address than the one of the haproxy it takes
// up moves it there.
TEST_F(HaproxyRouterTest, ATakenUpHaproxyMovesToTheListenAddressAskedFor) {
  auto first = start();
  ASSERT_TRUE(first);
  Upstream a("a");
  ASSERT_FALSE(first->apply({{"app", "z0", {a.at()}}}));
  int old = port_;
  port_ = klumo::testing::freeLoopbackPort();
  options_.listen = "127.0.0.1:" + std::to_string(port_);
  auto second = start();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid(), first->pid());
  ASSERT_FALSE(second->apply({{"app", "z0", {a.at()}}}));
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"a"}));
  EXPECT_EQ(second->address("app", "z0"), "http://app.z0.localhost:" + std::to_string(port_));
  // The old address stops answering once the worker that had it is gone.
  std::swap(old, port_);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (get("app").first != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(get("app").first, 0);
  port_ = old;
}

// A router told to keep serving leaves haproxy answering when it is
// destroyed, as a lumod the service manager stops or restarts does; the
// next one takes it up, and stops it when not so told.
TEST_F(HaproxyRouterTest, ARouterToldToKeepServingOutlivesItsLumod) {
  options_.keepServing = true;
  auto first = start();
  ASSERT_TRUE(first);
  Upstream a("a");
  ASSERT_FALSE(first->apply({{"app", "z0", {a.at()}}}));
  pid_t master = first->pid();
  first.reset();
  EXPECT_EQ(answerers("app", 3), (std::set<std::string>{"a"}));
  options_.keepServing = false;
  auto second = start();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pid(), master);
  second.reset();
  ::waitpid(master, nullptr, 0);  // the first router started it: a child of this process
  EXPECT_EQ(get("app").first, 0);
}

// A lumod started without a router stops the haproxy an earlier one left.
TEST_F(HaproxyRouterTest, ALeftOverHaproxyIsStoppedWhenNoRouterIsAskedFor) {
  auto router = start();
  ASSERT_TRUE(router);
  Upstream a("a");
  ASSERT_FALSE(router->apply({{"app", "z0", {a.at()}}}));
  HaproxyRouter::stopLeftOver(options_.dir);
  EXPECT_EQ(get("app").first, 0);
  router.reset();  // finds nothing left to stop
}

// A pool too small for the routes is written larger and reloaded: the
// listening socket passes to the new worker, and a request in flight on
// the old one finishes there.
TEST_F(HaproxyRouterTest, GrowsItsPoolWithoutDroppingARequest) {
  auto router = start();
  ASSERT_TRUE(router);
  pid_t master = router->pid();
  Upstream a("a"), b("b");
  ASSERT_FALSE(router->apply({{"app", "z0", {a.at()}}}));
  auto held = std::async(std::launch::async, [&] { return get("app", "/hold"); });
  a.awaitHeld();
  // 21 routes: more than the pool made at the start.
  std::vector<runtime::Route> routes{{"app", "z0", {b.at()}}};
  for (int i = 0; i < 20; ++i) routes.push_back({"e" + std::to_string(i), "z0", {}});
  ASSERT_FALSE(router->apply(routes));
  EXPECT_EQ(router->pid(), master);
  EXPECT_EQ(answerers("app", 6), (std::set<std::string>{"b"}));
  EXPECT_EQ(get("e19").first, 503);
  a.release();
  EXPECT_EQ(held.get(), (std::pair<int, std::string>{200, "a after holding"}));
  // What it serves now is what a restarted haproxy would read.
  ASSERT_FALSE(router->apply({{"app", "z0", {a.at()}}}));
  std::ifstream map(options_.dir + "/hosts.map");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(map), std::istreambuf_iterator<char>()),
            "app.z0.localhost r0\n");
  struct stat st {};
  ASSERT_EQ(::stat(options_.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HaproxyRouterStart, Refusals) {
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
      {"a;b:8080", "localhost",
       "the router's listen address is HOST:PORT with a port from 1 to 65535, got a;b:8080"},
  };
  for (const auto& c : cases) {
    auto r = HaproxyRouter::start({c.listen, c.domain, dir.path() + "/router", "haproxy"});
    EXPECT_EQ(r.err.text(), c.error);
  }
  auto r = HaproxyRouter::start({"127.0.0.1:8080", "localhost", dir.path() + "/a b", "haproxy"});
  EXPECT_EQ(r.err.text(), "the router's folder " + dir.path() +
                              "/a b has characters haproxy's configuration cannot hold; choose a "
                              "--state of letters, digits, '/', '.', '_' and '-'");
}

}  // namespace
}  // namespace lumod::testing
