// Rollouts on a real Engine with a client sending a request every 50 ms
// through lumod's router: a healthy redeploy, scaling up and down, a killed
// instance, releases that never become healthy, and a lumod killed in the
// middle. Not one request may fail, and a failing release ends `failed`
// with its reason while the release before it serves on.
#include <algorithm>
#include <csignal>
#include <set>

#include "docker_runtime_fixture.h"
#include "request_loop.h"
#include "support/free_port.h"

namespace klumo::e2e {
namespace {

// Time limits short enough for a test, long enough for the loop's view of
// what serves (refreshed every 100 ms) to follow the drain.
const std::vector<std::string> kQuick = {
    "--drain-ms", "1500", "--stop-grace-ms", "1000", "--rollout-deadline-ms", "4000"};

class Rollout : public DockerRuntime {
 protected:
  // lumod with the quick time limits and its router on a free port.
  void startRouted(const NamespacedEngine& e, const std::string& evon) {
    routerPort_ = testing::freeLoopbackPort();
    auto args = kQuick;
    args.insert(args.end(), {"--router-listen", "127.0.0.1:" + std::to_string(routerPort_)});
    startLumod(e, evon, args);
  }
  // "N of N instances running." and the address the current deployment names.
  std::string running(int n) const {
    return std::to_string(n) + " of " + std::to_string(n) + " instances running. Address: http://" +
           evon_ + ".z0.localhost:" + std::to_string(routerPort_);
  }
  // The releases of the evon its containers run, with their counts.
  std::vector<std::string> releasesRunning() {
    std::vector<std::string> out;
    for (const auto& [iid, c] : containers()) out.push_back(c["Labels"]["lumo.release"]);
    return out;
  }
  bool settled(const std::string& id, const std::string& verstr, size_t n) {
    return deployment(id)["status"] == "succeeded" && allRunning(n) &&
           releasesRunning() == std::vector<std::string>(n, verstr);
  }
  // lumod with the quick time limits and two healthy releases, v1 and v2.
  void startWithTwoReleases(const NamespacedEngine& e, const std::string& evon) {
    startRouted(e, evon);
    release("v1", "hello:1.0", "/health");
    release("v2", "hello:2.0", "/health");
  }
  // Deploys `verstr` with `n` instances, waits until it has settled, and
  // starts the client loop on its address; the deployment's id.
  std::string serveFirst(const std::string& verstr, size_t n) {
    std::string id = deploy(verstr, static_cast<int>(n));
    EXPECT_TRUE(eventually([&] { return settled(id, verstr, n); })) << deployment(id);
    loop_ = std::make_unique<RequestLoop>(routerPort_, evon_ + ".z0.localhost");
    EXPECT_TRUE(loop_->awaitMore(5)) << ::testing::PrintToString(loop_->failures());
    return id;
  }
  void expectNoFailedRequest() {
    loop_->stop();
    EXPECT_GT(loop_->answered(), 20);
    EXPECT_EQ(loop_->failures(), std::vector<std::string>{}) << "the router's log:\n"
                                                             << routerLog();
  }

  int routerPort_ = 0;
  std::unique_ptr<RequestLoop> loop_;
};

TEST_F(Rollout, ARedeployScalingAndAKilledInstanceLoseNoRequest) {
  REQUIRE_SHARED(e, namespacedEngine);
  startWithTwoReleases(e, "steady");
  std::string first = serveFirst("v1", 2);
  ASSERT_FALSE(HasFailure());

  loop_->phase("redeploy");
  std::string second = deploy("v2", 2);
  ASSERT_TRUE(eventually([&] { return settled(second, "v2", 2); }))
      << deployment(second) << json(instances()).dump();
  EXPECT_EQ(deployment(first)["message"],
            "No longer current: deployment " + second + " replaced it.");

  loop_->phase("scale up");
  std::string up = deploy("v2", 5);
  ASSERT_TRUE(eventually([&] { return settled(up, "v2", 5); })) << json(instances()).dump();

  // Killed by hand, the Engine leaves it stopped: lumod starts it again.
  loop_->phase("kill");
  auto held = containers();
  std::string victim = held.begin()->second["Id"];
  curl(e.socket, {"-X", "POST", "http://docker/v1.40/containers/" + victim + "/kill"});
  ASSERT_TRUE(eventually([&] {
    return e.get("/containers/" + victim + "/json")["State"]["Running"] == true && allRunning(5);
  })) << json(instances()).dump();
  EXPECT_EQ(deployment(up)["message"], running(5));
  EXPECT_NE(lumod_->log().find("lumod: runtime: healing " + held.begin()->first), std::string::npos)
      << lumod_->log();

  loop_->phase("scale down");
  std::string down = deploy("v2", 1);
  ASSERT_TRUE(eventually([&] { return settled(down, "v2", 1); })) << json(instances()).dump();
  expectNoFailedRequest();
}

TEST_F(Rollout, AReleaseThatNeverBecomesHealthyFailsWithItsReasonAndTheOldServesOn) {
  REQUIRE_SHARED(e, namespacedEngine);
  startRouted(e, "sour");
  release("v1", "hello:1.0", "/health", json::object(), "C1M1", 1);
  release("v2", "hello:2.0", "/missing", json::object(), "C1M1", 1);
  release("v3", "hello:2.0", "/health", {{"global", {{{"key", "CRASH"}, {"value", "1"}}}}}, "C1M1",
          1);
  std::string good = serveFirst("v1", 2);
  ASSERT_FALSE(HasFailure());
  auto serving = containerIds();

  struct Case {
    std::string verstr, reason;
  } cases[] = {
      {"v2", "the health check GET /missing answered 404."},
      // The code is named when a listing caught the container between two
      // runs, as it mostly does.
      {"v3", "the container exited"},
  };
  for (const auto& c : cases) {
    loop_->phase(c.verstr);
    std::string bad = deploy(c.verstr, 2);
    json d;
    ASSERT_TRUE(eventually([&] {
      d = deployment(bad);
      return d["status"] == "failed";
    })) << d;
    std::string message = d["message"];
    std::string want = "The instances did not become healthy within 4 s (0 of 2): " + c.reason;
    EXPECT_EQ(message.substr(0, want.size()), want) << c.verstr;
    if (c.verstr == "v3") {
      EXPECT_NE(message.find(" times (a crash loop)."), std::string::npos) << message;
      EXPECT_EQ(message.find("with code 0"), std::string::npos) << message;
    }
    EXPECT_TRUE(eventually([&] { return containerIds() == serving; })) << c.verstr;
    EXPECT_EQ(deployment(good)["status"], "succeeded");
    EXPECT_EQ(deployment(good)["message"], running(2));
    EXPECT_NE(lumod_->log().find("deployment " + bad + " of " + evon_ + " in z0: failed: "),
              std::string::npos);
  }
  expectNoFailedRequest();
}

TEST_F(Rollout, ALumodKilledMidRolloutCarriesOnAndTheOldServesUntilTheNewIsHealthy) {
  REQUIRE_SHARED(e, namespacedEngine);
  startWithTwoReleases(e, "phoenix");
  std::string first = serveFirst("v1", 2);
  ASSERT_FALSE(HasFailure());

  loop_->phase("redeploy and kill -9");
  std::string second = deploy("v2", 3);
  ASSERT_TRUE(eventually(
      [&] {
        auto r = releasesRunning();
        return std::count(r.begin(), r.end(), "v2") > 0;
      },
      20));
  lumod_->stop(SIGKILL);
  ASSERT_TRUE(lumod_->restart());
  reconnect();
  ASSERT_TRUE(eventually([&] { return settled(second, "v2", 3); }))
      << deployment(second) << json(instances()).dump();
  // Nothing made twice, nothing left behind.
  std::set<std::string> listed;
  for (const auto& [iid, status] : instances()) listed.insert(iid);
  EXPECT_EQ(containerIds(), listed);
  expectNoFailedRequest();
}

// An Engine that cannot be reached when the deployment is made: lumod tries
// again until it answers, within the deadline, and fails it with the reason
// past it. The Engine "returns" when its socket appears at the address.
TEST_F(Rollout, ADeployMadeWhileTheEngineIsDownGoesOnWhenItReturns) {
  REQUIRE_SHARED(e, namespacedEngine);
  testing::TempDir dir;
  std::string link = dir.path() + "/engine.sock";
  auto args = e.lumodArgs();
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--engine") args[i + 1] = "unix://" + link;
  }
  engine_ = &e;
  evon_ = "later-" + std::to_string(::getpid());
  args.insert(args.end(), {"--rollout-deadline-ms", "5000"});
  lumod_ = std::make_unique<LumodProcess>(LumodProcess::start({{{kAk, kSk}}, args, 0}));
  ASSERT_TRUE(lumod_->ok()) << lumod_->failure();
  reconnect();
  ASSERT_EQ(
      api_->send("POST", "/v1/evons", json{{"name", evon_}, {"mode", "PRIVATE"}}.dump())->status,
      200);
  release("v1", "hello:1.0", "/health", json::object(), "C1M1", 1);
  auto create = [&] {
    auto r = api_->send("POST", "/v1/evons/" + evon_ + "/deployments",
                        R"({"verstr":"v1","region":"z0","expect":2})");
    return r && r->status == 200 ? json::parse(r->body).value("deployment_id", "") : "";
  };
  std::string late = create();
  json d;
  ASSERT_TRUE(eventually(
      [&] {
        d = deployment(late);
        return d["status"] == "failed";
      },
      20))
      << d;
  EXPECT_EQ(d["message"],
            "The instances did not become healthy within 5 s (0 of 2): Cannot "
            "connect to the Docker Engine at unix://" +
                link + ": dial unix " + link + ": connect: no such file or directory.");

  std::string retried = create();
  ASSERT_EQ(deployment(retried)["status"], "deploying");
  ASSERT_EQ(::symlink(e.socket.c_str(), link.c_str()), 0);
  EXPECT_TRUE(eventually([&] { return settled(retried, "v1", 2); }, 30))
      << deployment(retried) << json(instances()).dump();
  EXPECT_NE(lumod_->log().find("lumod: runtime: Docker Engine: reachable again"),
            std::string::npos);
}

}  // namespace
}  // namespace klumo::e2e
