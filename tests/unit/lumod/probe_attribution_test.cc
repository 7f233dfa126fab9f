// The docker runtime's health checks: an answer counts for a container only
// when the Engine, asked again after the probe, still shows that container
// in the same run. Otherwise the address may have answered for another one.
//
// A small Engine stand-in holds the containers lumod makes; the health
// endpoint holds each probe until the test gives its answer, so every pass
// is seen on its own: once the next probe waits, the pass before it has
// painted its picture and nothing else paints.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "lumod_fixture.h"
#include "unit/http/local_server.h"

namespace lumod::testing {
namespace {

using klumo::testing::LocalServer;
using nlohmann::json;

// What the Engine shows differently when it is asked again after a probe.
enum class Change {
  none,
  restarted,        // its restart policy ran it again: one more restart, a new start
  restartedByHand,  // a new start, the restart count unchanged
  stopped,          // seen exited once, then running again after a restart
  movedAddress,     // seen once at another address
  replaced,         // another container in its place, at the same address
  engineDown,       // the Engine fails the listing once
};

struct Box {
  std::string id;
  json labels;
  std::string state = "created";
  std::string ip;
  int64_t restarts = 0;
  std::string started;
};

// The few Engine calls the docker runtime makes, over a list of boxes. Each
// container listing fixes the view that the records asked for after it read.
class EngineStandIn {
 public:
  EngineStandIn() {
    auto& s = server_.server;
    s.Get("/v1.40/containers/json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      if (failNext_) {
        failNext_ = false;
        res.status = 500;
        res.set_content(R"({"message":"the Engine is busy"})", "application/json");
        return;
      }
      view_ = boxes_;
      if (shownOnce_) view_ = *std::exchange(shownOnce_, std::nullopt);
      json list = json::array();
      for (const auto& b : view_) {
        list.push_back({{"Id", b.id},
                        {"Labels", b.labels},
                        {"State", b.state},
                        {"Created", 1700000000},
                        {"NetworkSettings", {{"Networks", {{"bridge", {{"IPAddress", b.ip}}}}}}}});
      }
      res.set_content(list.dump(), "application/json");
    });
    s.Get(R"(/v1.40/containers/([^/]+)/json)",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mu_);
            for (const auto& b : view_) {
              if (b.id != req.matches[1]) continue;
              json full = {{"Id", b.id},
                           {"RestartCount", b.restarts},
                           {"State", {{"Status", b.state}, {"StartedAt", b.started}}}};
              res.set_content(full.dump(), "application/json");
              return;
            }
            res.status = 404;
          });
    s.Get(R"(/v1.40/containers/([^/]+)/logs)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "text/plain");
    });
    s.Post("/v1.40/containers/create", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      Box b;
      b.id = "c" + std::to_string(++made_);
      b.labels = json::parse(req.body)["Labels"];
      boxes_.push_back(b);
      res.status = 201;
      res.set_content(json{{"Id", b.id}}.dump(), "application/json");
    });
    s.Post(R"(/v1.40/containers/([^/]+)/start)",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard<std::mutex> lock(mu_);
             for (auto& b : boxes_) {
               if (b.id != req.matches[1]) continue;
               b.state = "running";
               b.ip = "127.0.0.1";
               b.started = nextStart();
             }
             res.status = 204;
           });
    s.Delete(R"(/v1.40/containers/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               std::lock_guard<std::mutex> lock(mu_);
               std::erase_if(boxes_, [&](const Box& b) { return b.id == req.matches[1]; });
               res.status = 204;
             });
    server_.start();
  }

  std::string address() const { return "tcp://127.0.0.1:" + std::to_string(server_.port); }

  // Makes the change from now on, or for the next listing alone.
  void apply(Change change) {
    std::lock_guard<std::mutex> lock(mu_);
    switch (change) {
      case Change::none: return;
      case Change::restarted:
        for (auto& b : boxes_) restart(b);
        return;
      case Change::restartedByHand:
        for (auto& b : boxes_) b.started = nextStart();
        return;
      case Change::stopped:
        shownOnce_ = boxes_;
        for (auto& b : *shownOnce_) b.state = "exited";
        for (auto& b : boxes_) restart(b);
        return;
      case Change::movedAddress:
        shownOnce_ = boxes_;
        for (auto& b : *shownOnce_) b.ip = "172.18.0.7";
        return;
      case Change::replaced:
        for (auto& b : boxes_) {
          b.id = "c" + std::to_string(++made_);
          b.started = nextStart();
        }
        return;
      case Change::engineDown: failNext_ = true; return;
    }
  }

 private:
  void restart(Box& b) {
    ++b.restarts;
    b.started = nextStart();
  }
  std::string nextStart() { return "2026-12-21T10:00:0" + std::to_string(++starts_) + "Z"; }

  std::mutex mu_;
  std::vector<Box> boxes_, view_;
  std::optional<std::vector<Box>> shownOnce_;
  bool failNext_ = false;
  int made_ = 0, starts_ = 0;
  LocalServer server_;  // last: it goes first, while the rest is still there
};

struct Answer {
  int status;
  Change change;  // made on the Engine before the answer goes out
};

// The instances' health endpoint: each probe waits for the test's answer.
class HealthStandIn {
 public:
  explicit HealthStandIn(EngineStandIn& engine) {
    server_.server.Get("/health", [this, &engine](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      ++arrived_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return closed_ || !answers_.empty(); });
      Answer a{503, Change::none};
      if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
      }
      engine.apply(a.change);
      res.status = a.status;
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }
  int port() const { return server_.port; }

  void answer(Answer a) {
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(a);
    cv_.notify_all();
  }
  // Waits until `n` probes have come in.
  bool arrived(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= n; });
  }
  // Every probe from now on fails at once.
  void close() {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Answer> answers_;
  int arrived_ = 0;
  bool closed_ = false;
  LocalServer server_;  // last: it goes first, while the rest is still there
};

// One pass: how its probe is answered, then what lumod shows after it.
struct Step {
  Answer probe;
  std::string instance;    // the instance's status
  std::string deployment;  // the deployment's
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProbeAttribution : public LumodFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    settings_.runtime = "docker";
    settings_.engine = engine_.address();
    reopen();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
    json release = {{"verstr", "v1"},
                    {"image", "app:1.0"},
                    {"flavor", "C1M1"},
                    {"port", health_.port()},
                    {"health_check", {{"path", "/health"}, {"timeout", 30}}}};
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/releases", release.dump()).status, 200);
  }
  void TearDown() override {
    health_.close();
    service_.reset();  // the worker stops before the stand-ins go
  }
  json get(const std::string& target) {
    Reply r = send(kAlice, "GET", target);
    EXPECT_EQ(r.status, 200) << target << " -> " << r.body;
    return json::parse(r.body);
  }

  EngineStandIn engine_;
  HealthStandIn health_{engine_};
};

TEST_P(ProbeAttribution, AnAnswerCountsOnlyForTheContainerSeenAgainInTheSameRun) {
  Reply r = send(kAlice, "POST", "/v1/evons/app1/deployments",
                 json{{"verstr", "v1"}, {"region", "z0"}, {"expect", 1}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  std::string id = json::parse(r.body)["deployment_id"];
  const auto& steps = GetParam().steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(health_.arrived(static_cast<int>(i) + 1)) << "probe " << i + 1 << " never came";
    health_.answer(steps[i].probe);
    // The next probe waiting means this pass has painted.
    ASSERT_TRUE(health_.arrived(static_cast<int>(i) + 2)) << "no pass after probe " << i + 1;
    json groups = get("/v1/evons/app1/instances?region=&release_ver=");
    ASSERT_EQ(groups.size(), 1u) << groups;
    ASSERT_EQ(groups[0]["instances"].size(), 1u) << groups;
    EXPECT_EQ(groups[0]["instances"][0]["status"], steps[i].instance) << "after probe " << i + 1;
    EXPECT_EQ(get("/v1/evons/app1/deployments/" + id)["status"], steps[i].deployment)
        << "after probe " << i + 1;
  }
}

const Step kHealthyUnchanged{{200, Change::none}, "running", "succeeded"};

INSTANTIATE_TEST_SUITE_P(
    Passes, ProbeAttribution,
    ::testing::Values(
        Case{"unchanged", {kHealthyUnchanged}},
        Case{"restarted",
             {{{200, Change::restarted}, "starting", "deploying"},
              {{200, Change::none}, "running (restarts: 1)", "succeeded"}}},
        Case{"restartedByHand",
             {{{200, Change::restartedByHand}, "starting", "deploying"}, kHealthyUnchanged}},
        Case{"stopped",
             {{{200, Change::stopped}, "starting", "deploying"},
              {{200, Change::none}, "running (restarts: 1)", "succeeded"}}},
        Case{"movedAddress",
             {{{200, Change::movedAddress}, "starting", "deploying"}, kHealthyUnchanged}},
        Case{"replaced", {{{200, Change::replaced}, "starting", "deploying"}, kHealthyUnchanged}},
        Case{"engineDown",
             {{{200, Change::engineDown}, "starting", "deploying"}, kHealthyUnchanged}},
        // A failure nobody can attribute neither advances the count of
        // failures in a row nor resets it: the third real one makes it
        // unhealthy.
        Case{"failuresInARow",
             {{{503, Change::none}, "starting", "deploying"},
              {{503, Change::none}, "starting", "deploying"},
              {{503, Change::restarted}, "starting", "deploying"},
              {{503, Change::none}, "unhealthy (restarts: 1)", "deploying"}}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lumod::testing
