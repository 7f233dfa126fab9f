// lumod with the docker runtime, driven by klumoctl and signed requests,
// against a real Engine: what `instance` and `log` show is what runs.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "docker_runtime_fixture.h"
#include "request_loop.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

namespace klumo::e2e {
namespace {

TEST_F(DockerRuntime, DeployedInstancesRunHealthyLogTheirOutputAndOutliveARestart) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "web");
  // Values a shell would expand: they must arrive as written.
  json env = {
      {"global",
       {{{"key", "MODE"}, {"value", "prod"}}, {{"key", "NOTE"}, {"value", "$(touch /x) 'q\""}}}},
      {"z0", {{{"key", "MODE"}, {"value", "z0-$HOME"}}}}};
  release("v1", "hello:1.0", "/health", env);
  std::string id = deploy("v1", 2);
  ASSERT_TRUE(eventually([&] { return allRunning(2); })) << json(instances()).dump();
  EXPECT_TRUE(eventually([&] { return deployment(id)["status"] == "succeeded"; }))
      << deployment(id);
  EXPECT_EQ(deployment(id)["message"], "2 of 2 instances running.");
  EXPECT_EQ(api_->getJson("/v1/evons/" + evon_ + "/releases/v1/detail")["instances"],
            json::parse(R"([{"region":"z0","expect":2,"actual":2,"unhealthy":0}])"));

  auto held = containers();
  ASSERT_EQ(held.size(), 2u);
  std::set<std::string> listed;
  for (const auto& [iid, status] : instances()) listed.insert(iid);
  EXPECT_EQ(listed, containerIds());
  json full = e.get("/containers/" + held.begin()->second["Id"].get<std::string>() + "/json");
  EXPECT_EQ(full["Config"]["Image"], e.registry + "/u1/hello:1.0");
  EXPECT_EQ(full["Config"]["Labels"]["lumo.release"], "v1");
  EXPECT_EQ(full["Config"]["Labels"]["lumo.region"], "z0");
  EXPECT_EQ(full["Config"]["Labels"]["lumo.deployment"], id);
  json wanted = {"MODE=z0-$HOME", "NOTE=$(touch /x) 'q\""};
  json got = json::array();
  for (const auto& v : full["Config"]["Env"]) {
    if (v.get<std::string>().rfind("MODE=", 0) == 0 || v.get<std::string>().rfind("NOTE=", 0) == 0)
      got.push_back(v);
  }
  EXPECT_EQ(got, wanted);
  EXPECT_EQ(full["HostConfig"]["Init"], true);
  EXPECT_EQ(full["HostConfig"]["RestartPolicy"]["Name"], "always");
  EXPECT_EQ(full["HostConfig"]["NanoCpus"], 1000000000);
  EXPECT_EQ(full["HostConfig"]["Memory"], 1024LL * 1024 * 1024);

  // Each container's own lines, with the stream they were written on.
  json out, err;
  ASSERT_TRUE(eventually([&] {
    out = logs("v1", "keyword=out-line");
    err = logs("v1", "keyword=err-line");
    return out["records"].size() == 2 && err["records"].size() == 2;
  })) << out
      << err;
  std::set<std::string> writers;
  for (const auto& r : out["records"]) {
    EXPECT_EQ(r["message"], "out-line MODE=z0-$HOME");
    EXPECT_EQ(r["type"], "stdout");
    writers.insert(r["instance_id"]);
  }
  EXPECT_EQ(writers, listed);
  for (const auto& r : err["records"]) EXPECT_EQ(r["type"], "stderr");
  auto shown = user_->run({"log", evon_, "v1", "--region", "z0", "--keyword", "err-line"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("err-line"), std::string::npos) << shown.out;

  // A restarted lumod takes the same containers up again, and keeps the
  // lines it read once.
  ASSERT_TRUE(lumod_->restart());
  reconnect();
  EXPECT_EQ(instances().size(), 2u);
  EXPECT_TRUE(eventually([&] { return allRunning(2); }));
  std::set<std::string> after;
  for (const auto& [iid, status] : instances()) after.insert(iid);
  EXPECT_EQ(after, listed);
  EXPECT_EQ(containerIds(), listed);
  // A line each container prints now shows that its output was read on
  // after the restart; nothing read before came twice on the way.
  for (const auto& [iid, c] : containers()) say(c["Id"], "late-line");
  EXPECT_TRUE(eventually([&] { return logs("v1", "keyword=late-line")["records"].size() == 2; }))
      << logs("v1", "keyword=late-line");
  EXPECT_EQ(logs("v1", "keyword=out-line")["records"].size(), 2u);

  // Unregistering takes every container with it.
  ASSERT_EQ(user_->run({"unregister", evon_}).status, 0);
  EXPECT_TRUE(eventually([&] { return containers().empty(); })) << json(containers()).dump();
}

TEST_F(DockerRuntime, ANewReleaseReplacesTheOldAndCountZeroRemovesAll) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "swap");
  release("v1", "hello:1.0", "/health");
  // Tag 2.0 is the same image as 1.0, so the two releases differ in name and tag, not in
  // behaviour.
  release("v2", "hello:2.0", "/health");
  std::string first = deploy("v1", 2);
  ASSERT_TRUE(eventually([&] { return allRunning(2); }));
  auto old = containerIds();
  std::string second = deploy("v2", 2);
  ASSERT_TRUE(eventually([&] { return deployment(second)["status"] == "succeeded"; }))
      << deployment(second);
  // The old containers may outlast the deployment's success for a moment, so the count is polled
  // until just two are left.
  ASSERT_TRUE(eventually([&] { return containers().size() == 2; })) << json(containers()).dump();
  for (const auto& [iid, c] : containers()) {
    // The ids must be new: the old instances are replaced, not carried over under another release.
    EXPECT_EQ(old.count(iid), 0u) << iid;
    EXPECT_EQ(c["Labels"]["lumo.release"], "v2");
  }
  EXPECT_EQ(deployment(first)["status"], "succeeded");
  ASSERT_TRUE(eventually([&] { return allRunning(2); }));

  // Scaling to zero is a deployment like any other, with an id and a status of its own.
  std::string none = deploy("v2", 0);
  EXPECT_TRUE(eventually([&] { return containers().empty(); }));
  EXPECT_TRUE(eventually([&] { return deployment(none)["status"] == "succeeded"; }))
      << deployment(none);
  EXPECT_TRUE(instances().empty());
}

TEST_F(DockerRuntime, AFailingHealthPathMakesTheInstanceUnhealthy) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "sick");
  // The image has no /missing page, so the container runs and its server answers, but the health
  // check does not pass.
  release("v1", "hello:1.0", "/missing");
  deploy("v1", 1);
  EXPECT_TRUE(eventually([&] {
    auto list = instances();
    return list.size() == 1 && list.begin()->second == "unhealthy";
  })) << json(instances()).dump();
  // An unhealthy instance is counted apart from actual, which stays 0.
  EXPECT_EQ(api_->getJson("/v1/evons/" + evon_ + "/releases/v1/detail")["instances"],
            json::parse(R"([{"region":"z0","expect":1,"actual":0,"unhealthy":1}])"));
}

// The Engine restarts a container that exits; lumod shows it and counts.
TEST_F(DockerRuntime, AnExitingContainerIsRestartedAndShownSo) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "crashy");
  // A path no other test's container serves: the Engine hands a crashed
  // container's address to the next container it starts, and a probe sent
  // there must not find a healthy answer.
  release("v1", "hello:1.0", "/crashy-health", {{"global", {{{"key", "CRASH"}, {"value", "1"}}}}});
  // With CRASH set, the image's command writes its two lines and exits with status 3 before it
  // serves anything.
  std::string id = deploy("v1", 1);
  std::string status;
  ASSERT_TRUE(eventually([&] {
    auto list = instances();
    status = list.empty() ? "" : list.begin()->second;
    return status.find("(restarts: ") != std::string::npos;
  })) << json(instances()).dump();
  // rfind with position 0 looks at the start of the text alone, so this says that the status does
  // not begin with "running".
  EXPECT_EQ(status.rfind("running", 0), std::string::npos) << status;
  EXPECT_EQ(deployment(id)["status"], "deploying");
  EXPECT_EQ(api_->getJson("/v1/evons/" + evon_ + "/releases/v1/detail")["instances"][0]["actual"],
            0);
  // Each run wrote its line.
  EXPECT_TRUE(eventually([&] { return logs("v1", "keyword=out-line")["records"].size() >= 2; }));
}

TEST_F(DockerRuntime, ADeploymentTheEngineRefusesFailsWithItsReasonAndLeavesNothing) {
  REQUIRE_SHARED(e, namespacedEngine);
  std::string catalog = ::testing::TempDir() + "/huge-catalog.json";
  std::ofstream(catalog) << R"({"flavors":[{"name":"C1M1","cpu":1,"memory":64,"disk":""},)"
                            R"({"name":"HUGE","cpu":100000,"memory":64,"disk":""}]})";
  startLumod(e, "greedy", {"--catalog", catalog});
  release("v1", "hello:1.0", "/health");
  release("v2", "hello:1.0", "/health", json::object(), "HUGE");
  deploy("v1", 1);
  ASSERT_TRUE(eventually([&] { return allRunning(1); }));
  auto before = containerIds();
  std::string bad = deploy("v2", 2);
  ASSERT_TRUE(eventually([&] { return deployment(bad)["status"] == "failed"; })) << deployment(bad);
  std::string message = deployment(bad)["message"];
  EXPECT_EQ(message.rfind("The instances cannot start: Error response from daemon: ", 0), 0u)
      << message;
  EXPECT_NE(message.find("CPU"), std::string::npos) << message;
  // What ran before keeps running; nothing of the failed one is left.
  EXPECT_TRUE(eventually([&] { return containerIds() == before; }, 20))
      << json(containerIds()).dump();
  EXPECT_TRUE(allRunning(1));
}

TEST_F(DockerRuntime, AKilledLumodCarriesOnWithoutLosingOrDoublingInstances) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "crash");
  release("v1", "hello:1.0", "/health");
  deploy("v1", 4);
  // Killed while the containers are being made.
  eventually([&] { return !containers().empty(); }, 20);
  lumod_->stop(SIGKILL);
  size_t made = containers().size();
  ASSERT_TRUE(lumod_->restart());
  reconnect();
  ASSERT_TRUE(eventually([&] { return allRunning(4); }))
      << "made before the kill: " << made << " " << json(instances()).dump()
      << api_->getJson("/v1/evons/" + evon_ + "/deployments");
  // Succeeded: the release runs 4 healthy instances and nothing else is left.
  std::string id = api_->getJson("/v1/evons/" + evon_ + "/deployments").back()["deployment_id"];
  ASSERT_TRUE(eventually([&] { return deployment(id)["status"] == "succeeded"; }, 20))
      << deployment(id);
  std::set<std::string> listed;
  for (const auto& [iid, status] : instances()) listed.insert(iid);
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(containerIds(), listed);
}

// No Engine at all: the deployment fails with the reason at its deadline
// (three of its health check timeouts at least), and lumod serves on.
// A client of the address sees no failure while the release is replaced,
// an instance is killed and lumod itself is killed and started again; an
// evon with no instance serving answers 503.
TEST_F(DockerRuntime, TheAddressServesThroughARedeployAKilledInstanceAndALumodRestart) {
  REQUIRE_SHARED(e, namespacedEngine);
  int port = testing::freeLoopbackPort();
  startLumod(e, "routed", {"--router-listen", "127.0.0.1:" + std::to_string(port)});
  std::string address = "http://" + evon_ + ".z0.localhost:" + std::to_string(port);
  release("v1", "hello:1.0", "/health");
  release("v2", "hello:2.0", "/health");
  std::string first = deploy("v1", 2);
  ASSERT_TRUE(eventually([&] { return deployment(first)["status"] == "succeeded"; }))
      << deployment(first);
  EXPECT_EQ(deployment(first)["message"], "2 of 2 instances running. Address: " + address);

  RequestLoop loop(port, evon_ + ".z0.localhost");
  ASSERT_TRUE(loop.awaitMore(5)) << ::testing::PrintToString(loop.failures());
  std::string second = deploy("v2", 2);
  ASSERT_TRUE(eventually([&] {
    auto held = containers();
    return deployment(second)["status"] == "succeeded" && held.size() == 2 &&
           held.begin()->second["Labels"]["lumo.release"] == "v2";
  })) << deployment(second);
  EXPECT_EQ(deployment(second)["message"], "2 of 2 instances running. Address: " + address);
  // An earlier deployment no longer names it.
  EXPECT_EQ(deployment(first)["message"],
            "No longer current: deployment " + second + " replaced it.");
  EXPECT_TRUE(loop.awaitMore(10));
  std::string phases = "redeployed after " + std::to_string(loop.answered());

  std::string victim = containers().begin()->second["Id"];
  curl(e.socket, {"-X", "POST", "http://docker/v1.40/containers/" + victim + "/kill"});
  EXPECT_TRUE(loop.awaitMore(20));
  phases += ", killed an instance before " + std::to_string(loop.answered());

  lumod_->stop(SIGKILL);
  EXPECT_TRUE(loop.awaitMore(5));
  ASSERT_TRUE(lumod_->restart()) << lumod_->failure();
  reconnect();
  EXPECT_TRUE(loop.awaitMore(10));
  loop.stop();
  EXPECT_EQ(loop.failures(), std::vector<std::string>{}) << phases << "; the router's log:\n"
                                                         << routerLog();

  std::string none = deploy("v2", 0);
  ASSERT_TRUE(eventually([&] { return containers().empty(); }));
  httplib::Client client("127.0.0.1", port);
  int status = 0;
  EXPECT_TRUE(eventually([&] {
    auto r = client.Get("/health", {{"Host", evon_ + ".z0.localhost"}});
    status = r ? r->status : 0;
    return status == 503;
  })) << status;
}

// No Engine at all: the deployment fails with the reason, and lumod serves on.
TEST(DockerRuntimeWithoutEngine, ADeploymentFailsWithTheReasonAndLumodServesOn) {
  testing::TempDir dir;
  std::string engine = "unix://" + dir.path() + "/no-engine.sock";
  LumodProcess lumod = LumodProcess::start(
      {{{kAk, kSk}},
       {"--runtime", "docker", "--engine", engine, "--rollout-deadline-ms", "10"},
       0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  SignedHttp api(lumod.port(), kAk, kSk);
  ASSERT_EQ(api.send("POST", "/v1/evons", R"({"name":"lonely","mode":"PRIVATE"})")->status, 200);
  json release = {{"verstr", "v1"},   {"image", "hello:1.0"},
                  {"flavor", "C1M1"}, {"mount_path", ""},
                  {"port", 8080},     {"health_check", {{"path", "/health"}, {"timeout", 2}}}};
  ASSERT_EQ(api.send("POST", "/v1/evons/lonely/releases", release.dump())->status, 200);
  auto r = api.send("POST", "/v1/evons/lonely/deployments",
                    R"({"verstr":"v1","region":"z0","expect":2})");
  ASSERT_EQ(r->status, 200) << r->body;
  std::string id = json::parse(r->body)["deployment_id"];
  json d;
  ASSERT_TRUE(eventually(
      [&] {
        d = api.getJson("/v1/evons/lonely/deployments/" + id);
        return d["status"] == "failed";
      },
      20))
      << d;
  EXPECT_EQ(d["message"],
            "The instances did not become healthy within 6 s (0 of 2): Cannot "
            "connect to the Docker Engine at " +
                engine + ": dial unix " + dir.path() +
                "/no-engine.sock: connect: no such file or directory.");
  EXPECT_EQ(api.getJson("/v1/evons/lonely/instances?region=&release_ver="), json::array());
}

}  // namespace
}  // namespace klumo::e2e
