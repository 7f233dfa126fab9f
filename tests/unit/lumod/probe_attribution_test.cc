// The health checks of the docker and swarm runtimes: an answer counts for
// an instance only when the Engine, asked again after the probe, still shows
// it in the same run. Otherwise the address may have answered for another.
//
// A small Engine stand-in holds the instances lumod makes; the health
// endpoint holds each probe until the test gives its answer, so every pass
// is seen on its own: once the next probe waits, the pass before it has
// painted its picture and nothing else paints.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine_stand_in.h"
#include "lumod_fixture.h"
#include "unit/http/local_server.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using klumo::testing::LocalServer;
using nlohmann::json;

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
  bool swarm;
  std::vector<Step> steps;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProbeAttribution : public LumodFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    settings_.runtime = GetParam().swarm ? "swarm" : "docker";
    settings_.engine = engine_.address();
    // Each pass waits on its probe's answer, so quick passes cost nothing.
    settings_.busyPassMs = settings_.idlePassMs = 5;
    reopen();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
    ASSERT_TRUE(makeProbedRelease("v1", health_.port(), 30));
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

  EngineStandIn engine_{GetParam().swarm};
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
const std::vector<Step> kRestarted{{{200, Change::restarted}, "starting", "deploying"},
                                   {{200, Change::none}, "running (restarts: 1)", "succeeded"}};
const std::vector<Step> kStopped{{{200, Change::stopped}, "starting", "deploying"},
                                 {{200, Change::none}, "running (restarts: 1)", "succeeded"}};
const std::vector<Step> kMoved{{{200, Change::movedAddress}, "starting", "deploying"},
                               kHealthyUnchanged};
// A deployment that had succeeded reads as degraded while its instance is
// not healthy, and as succeeded again once it is.
const std::vector<Step> kDegraded{kHealthyUnchanged,
                                  {{200, Change::stopped}, "starting", "degraded"},
                                  {{200, Change::none}, "running (restarts: 1)", "succeeded"}};
const std::vector<Step> kEngineDown{{{200, Change::engineDown}, "starting", "deploying"},
                                    kHealthyUnchanged};

INSTANTIATE_TEST_SUITE_P(
    Passes, ProbeAttribution,
    ::testing::Values(
        Case{"docker_unchanged", false, {kHealthyUnchanged}},
        Case{"docker_restarted", false, kRestarted},
        Case{"docker_restartedByHand",
             false,
             {{{200, Change::restartedByHand}, "starting", "deploying"}, kHealthyUnchanged}},
        Case{"docker_stopped", false, kStopped}, Case{"docker_movedAddress", false, kMoved},
        Case{"docker_replaced",
             false,
             {{{200, Change::replaced}, "starting", "deploying"}, kHealthyUnchanged}},
        Case{"docker_engineDown", false, kEngineDown}, Case{"docker_degraded", false, kDegraded},
        // A failure nobody can attribute neither advances the count of
        // failures in a row nor resets it: the third real one makes it
        // unhealthy.
        Case{"docker_failuresInARow",
             false,
             {{{503, Change::none}, "starting", "deploying"},
              {{503, Change::none}, "starting", "deploying"},
              {{503, Change::restarted}, "starting", "deploying"},
              {{503, Change::none}, "unhealthy (restarts: 1)", "deploying"}}},
        // The Swarm runs a task once: its restart is a new task in the slot.
        Case{"swarm_unchanged", true, {kHealthyUnchanged}},
        Case{"swarm_restarted", true, kRestarted}, Case{"swarm_stopped", true, kStopped},
        Case{"swarm_movedAddress", true, kMoved}, Case{"swarm_engineDown", true, kEngineDown},
        Case{"swarm_degraded", true, kDegraded}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lumod::testing
