// A redeploy as the router sees it: the new instance serves beside the old
// once it is healthy, then the old is left out, and only after that is it
// sent the stop signal and removed.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine_stand_in.h"
#include "lumod/runtime/router.h"
#include "lumod_fixture.h"
#include "unit/http/local_server.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using nlohmann::json;

// The router's and the Engine's side of a rollout, in the order they came.
class Events {
 public:
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    if (list_.empty() || list_.back() != e) list_.push_back(e);
  }
  std::vector<std::string> list() {
    std::lock_guard<std::mutex> lock(mu_);
    return list_;
  }
  bool has(const std::string& e) {
    auto l = list();
    return std::find(l.begin(), l.end(), e) != l.end();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> list_;
};

// Writes each route as "serve NAME NAME..." (the instances, sorted).
class FakeRouter : public Router {
 public:
  explicit FakeRouter(Events& events) : events_(events) {}
  klumo::Error apply(const std::vector<Route>& routes) override {
    for (const auto& r : routes) {
      std::vector<std::string> names;
      for (const auto& u : r.upstreams) names.push_back(u.instance);
      std::sort(names.begin(), names.end());
      std::string line = "serve";
      for (const auto& n : names) line += " " + n;
      events_.add(line);
    }
    return {};
  }
  std::string address(const std::string&, const std::string&) const override { return {}; }

 private:
  Events& events_;
};

class DrainOrder : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    engine_.onCall = [this](const std::string& e) { events_.add(e); };
    settings_.runtime = "docker";
    settings_.engine = engine_.address();
    settings_.drainMs = 0;  // the order must hold without a pause to hide in
    settings_.stopGraceMs = 0;
    router_ = &router_impl_;
    reopen();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
    for (const char* v : {"v1", "v2"}) ASSERT_TRUE(makeProbedRelease(v, health_.port(), 1));
  }
  void TearDown() override { service_.reset(); }
  void deploy(const std::string& verstr) {
    Reply r = send(kAlice, "POST", "/v1/evons/app1/deployments",
                   json{{"verstr", verstr}, {"region", "z0"}, {"expect", 1}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // The instance names of the evon, as lumod lists them.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    json groups =
        json::parse(send(kAlice, "GET", "/v1/evons/app1/instances?region=&release_ver=").body);
    for (const auto& g : groups) {
      for (const auto& i : g["instances"]) out.push_back(i["id"]);
    }
    return out;
  }

  Events events_;
  FakeRouter router_impl_{events_};
  EngineStandIn engine_{false};
  HealthyEndpoint health_;
};

TEST_F(DrainOrder, TheOldIsLeftOutOfTheRouterBeforeItIsStopped) {
  deploy("v1");
  std::string old;
  ASSERT_TRUE(waitFor([&] {
    auto n = names();
    if (n.size() == 1) old = n[0];
    return !old.empty() && events_.has("serve " + old);
  })) << ::testing::PrintToString(events_.list());
  deploy("v2");
  ASSERT_TRUE(waitFor([&] { return events_.has("remove " + old); }))
      << ::testing::PrintToString(events_.list());
  // The old one reads as stopping until a listing no longer shows it.
  std::vector<std::string> n;
  ASSERT_TRUE(waitFor([&] {
    n = names();
    return n.size() == 1 && n[0] != old;
  })) << ::testing::PrintToString(n);
  std::string fresh = n[0];
  std::vector<std::string> both = {old, fresh};
  std::sort(both.begin(), both.end());
  auto seen = events_.list();
  // Before its first probe answers, the route may have served none.
  if (!seen.empty() && seen.front() == "serve") seen.erase(seen.begin());
  EXPECT_EQ(seen, (std::vector<std::string>{"serve " + old, "serve " + both[0] + " " + both[1],
                                            "serve " + fresh, "stop " + old, "remove " + old}));
}

}  // namespace
}  // namespace lumod::testing
