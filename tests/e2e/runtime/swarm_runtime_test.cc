// lumod with the swarm runtime against a Swarm of three Engines, each in a
// network namespace of its own: nodes 1 and 2 carry region z0, node 3 z1.
// The cases take turns (a ctest resource lock): one stops nodes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine_in_namespace.h"
#include "request_loop.h"
#include "signed_http.h"
#include "support/docker_env.h"
#include "support/free_port.h"
#include "support/lumod_process.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace klumo::e2e {
namespace {

using nlohmann::json;
using testing::LumodProcess;

const std::string kAk = "AK-SWARM", kSk = "swarm-secret";

struct Swarm {
  std::string dir;                         // start-swarm's folder
  std::map<std::string, std::string> env;  // the lines of start-swarm's env file
  std::map<int, std::string> nodeIds;      // node number -> Swarm node id
  std::string manager() const { return env.at("NODE1_SOCK"); }
  json get(const std::string& path) const {
    auto j = json::parse(curl(manager(), {"http://docker/v1.40" + path}), nullptr, false);
    return j.is_discarded() ? json() : j;
  }
  void setNode(int n, const std::string& availability, const std::string& region) const {
    json node = get("/nodes/" + nodeIds.at(n));
    json spec = node["Spec"];
    spec["Availability"] = availability;
    spec["Labels"] = {{"region", region}};
    curl(manager(), {"-X", "POST", "-H", "Content-Type: application/json", "-d", spec.dump(),
                     "http://docker/v1.40/nodes/" + nodeIds.at(n) + "/update?version=" +
                         std::to_string(node["Version"]["Index"].get<int64_t>())});
  }
  // Stops node n's Engine (start-swarm's "stop-node"), or starts it again.
  bool node(const std::string& action, int n) const {
    auto r = testing::runProcess(
        {std::string(KLUMO_SOURCE_DIR) + "/tools/start-swarm", action, dir, std::to_string(n)},
        {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}, std::chrono::seconds(60));
    return r.status == 0;
  }
  // The Swarm's word for the state of each node, by number.
  std::map<int, std::string> nodeStates() const {
    std::map<int, std::string> out;
    for (const auto& n : get("/nodes")) {
      for (const auto& [i, id] : nodeIds) {
        if (n["ID"] == id) out[i] = n["Status"]["State"];
      }
    }
    return out;
  }
};

struct SwarmHolder {
  std::unique_ptr<testing::TempDir> dir;  // only when this process started the Swarm
  std::string path, reason;
  Swarm swarm;
  bool ready = false;
  ~SwarmHolder() {
    if (dir) {
      testing::runProcess({std::string(KLUMO_SOURCE_DIR) + "/tools/start-swarm", "stop", path},
                          {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
    }
  }
};

const Swarm* sharedSwarm(std::string& reason) {
  static SwarmHolder h;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* shared = std::getenv("KLUMO_SWARM_DIR");
    if (geteuid() != 0) {
      h.reason = "a Swarm of Engines in namespaces needs root";
    } else if (shared != nullptr && *shared != 0) {
      h.path = shared;
      std::ifstream skip(h.path + "/skip");
      if (skip) std::getline(skip, h.reason);
    } else {
      h.dir = std::make_unique<testing::TempDir>();
      h.path = h.dir->path();
      auto r = testing::runProcess(
          {std::string(KLUMO_SOURCE_DIR) + "/tools/start-swarm", "start", h.path, "3"},
          {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}}, std::chrono::seconds(120));
      if (r.status != 0) h.reason = "tools/start-swarm: " + r.err;
    }
    if (h.reason.empty()) {
      h.swarm.dir = h.path;
      std::ifstream env(h.path + "/env");
      std::string line;
      while (std::getline(env, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) h.swarm.env[line.substr(0, eq)] = line.substr(eq + 1);
      }
      for (const auto& n : h.swarm.get("/nodes")) {
        for (int i = 1; i <= 3; ++i) {
          if (n["Status"]["Addr"] == h.swarm.env["NODE" + std::to_string(i) + "_ADDR"]) {
            h.swarm.nodeIds[i] = n["ID"];
          }
        }
      }
      int lock = open((h.path + "/image.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      flock(lock, LOCK_EX);
      if (!std::filesystem::exists(h.path + "/image.built")) {
        h.reason = buildTestImage(h.swarm.manager(), h.swarm.env["REGISTRY"],
                                  h.swarm.env["REGISTRY_TOKEN_FILE"], h.path);
        if (h.reason.empty() && h.swarm.nodeIds.size() == 3) {
          h.swarm.setNode(1, "active", "z0");
          h.swarm.setNode(2, "active", "z0");
          h.swarm.setNode(3, "active", "z1");
          std::ofstream(h.path + "/image.built") << "yes\n";
        }
      }
      close(lock);
      if (h.swarm.nodeIds.size() != 3) h.reason = "the Swarm does not have three nodes";
      h.ready = h.reason.empty();
    }
  }
  reason = h.reason;
  return h.ready ? &h.swarm : nullptr;
}

class SwarmRuntime : public ::testing::Test {
 protected:
  void start(const Swarm& s, const std::string& evon, std::vector<std::string> extra = {}) {
    swarm_ = &s;
    evon_ = evon + "-" + std::to_string(::getpid());
    std::vector<std::string> args = {"--runtime",
                                     "swarm",
                                     "--engine",
                                     s.env.at("MANAGER_HOST"),
                                     "--registry",
                                     s.env.at("REGISTRY"),
                                     "--registry-token-file",
                                     s.env.at("REGISTRY_TOKEN_FILE")};
    args.insert(args.end(), extra.begin(), extra.end());
    lumod_ = std::make_unique<LumodProcess>(LumodProcess::start({{{kAk, kSk}}, args, 0}));
    ASSERT_TRUE(lumod_->ok()) << lumod_->failure();
    api_ = std::make_unique<SignedHttp>(lumod_->port(), kAk, kSk);
    ASSERT_EQ(
        api_->send("POST", "/v1/evons", json{{"name", evon_}, {"mode", "PRIVATE"}}.dump())->status,
        200);
    release("v1", "hello:1.0", "/health");
  }
  void release(const std::string& verstr, const std::string& image, const std::string& health) {
    json body = {{"verstr", verstr}, {"image", image},
                 {"flavor", "C1M1"}, {"mount_path", ""},
                 {"port", 8080},     {"health_check", {{"path", health}, {"timeout", 1}}}};
    auto r = api_->send("POST", "/v1/evons/" + evon_ + "/releases", body.dump());
    ASSERT_EQ(r->status, 200) << r->body;
  }
  void TearDown() override {
    if (!api_) return;
    api_->send("DELETE", "/v1/evons/" + evon_);  // lumod removes the services
    eventually([&] { return services().empty(); }, 20);
  }
  std::string deploy(const std::string& region, int expect, const std::string& verstr = "v1") {
    auto r = api_->send("POST", "/v1/evons/" + evon_ + "/deployments",
                        json{{"verstr", verstr}, {"region", region}, {"expect", expect}}.dump());
    EXPECT_EQ(r->status, 200) << r->body;
    return r && r->status == 200 ? json::parse(r->body).value("deployment_id", "") : "";
  }
  json deployment(const std::string& id) {
    return api_->getJson("/v1/evons/" + evon_ + "/deployments/" + id);
  }
  // The releases of the evon's services, oldest first.
  std::vector<std::string> serviceReleases() {
    std::vector<std::string> out;
    for (const auto& s : services()) out.push_back(s["Spec"]["Labels"]["lumo.release"]);
    return out;
  }
  // region -> the statuses of its instances as lumod lists them.
  std::map<std::string, std::multiset<std::string>> instances() {
    std::map<std::string, std::multiset<std::string>> out;
    for (const auto& g : api_->getJson("/v1/evons/" + evon_ + "/instances?region=&release_ver=")) {
      for (const auto& i : g["instances"]) out[g["region"]].insert(i["status"].get<std::string>());
    }
    return out;
  }
  bool running(const std::string& region, size_t n) {
    auto list = instances()[region];
    return list.size() == n && list.count("running") == n;
  }
  json services() {
    json out = json::array();
    for (const auto& s : swarm_->get("/services")) {
      if (s["Spec"]["Labels"].value("lumo.evon", "") == evon_) out.push_back(s);
    }
    return out;
  }
  // region -> the node numbers its running tasks are on.
  std::map<std::string, std::multiset<int>> placement() {
    std::map<std::string, std::string> regionOf;
    for (const auto& s : services()) regionOf[s["ID"]] = s["Spec"]["Labels"]["lumo.region"];
    std::map<std::string, std::multiset<int>> out;
    for (const auto& t : swarm_->get("/tasks")) {
      auto r = regionOf.find(t["ServiceID"]);
      if (r == regionOf.end() || t["DesiredState"] != "running" ||
          t["Status"]["State"] != "running")
        continue;
      for (const auto& [n, id] : swarm_->nodeIds) {
        if (id == t["NodeID"]) out[r->second].insert(n);
      }
    }
    return out;
  }

  const Swarm* swarm_ = nullptr;
  std::string evon_;
  std::unique_ptr<LumodProcess> lumod_;
  std::unique_ptr<SignedHttp> api_;
};

TEST_F(SwarmRuntime, InstancesLandWhereTheirRegionSaysScaleAndLog) {
  REQUIRE_SHARED(s, sharedSwarm);
  start(s, "placed");
  deploy("z0", 2);
  deploy("z1", 1);
  ASSERT_TRUE(eventually([&] { return running("z0", 2) && running("z1", 1); }))
      << json(instances()).dump();
  auto where = placement();
  for (int n : where["z0"]) EXPECT_TRUE(n == 1 || n == 2) << n;
  EXPECT_EQ(where["z1"], std::multiset<int>{3});
  json svc = services();
  ASSERT_EQ(svc.size(), 2u);
  EXPECT_EQ(svc[0]["Spec"]["EndpointSpec"]["Mode"], "dnsrr");
  EXPECT_EQ(svc[0]["Spec"]["EndpointSpec"]["Ports"][0]["PublishMode"], "host");

  json logs;
  ASSERT_TRUE(eventually([&] {
    logs = api_->getJson("/v1/evons/" + evon_ +
                         "/releases/v1/regions/z1/logs/search?keyword=err-line");
    return logs["records"].size() == 1;
  })) << logs;
  EXPECT_EQ(logs["records"][0]["type"], "stderr");
  EXPECT_EQ(logs["records"][0]["message"], "err-line");

  deploy("z0", 3);
  EXPECT_TRUE(eventually([&] { return running("z0", 3); })) << json(instances()).dump();
  deploy("z0", 1);
  EXPECT_TRUE(eventually([&] { return running("z0", 1) && placement()["z0"].size() == 1; }))
      << json(instances()).dump();
  EXPECT_TRUE(running("z1", 1));
}

// The old service serves until the new one's tasks pass their health check:
// one that never does fails at the deadline and goes, the old one untouched.
TEST_F(SwarmRuntime, ARedeployIsGatedOnTheNewTasksHealth) {
  REQUIRE_SHARED(s, sharedSwarm);
  // The deadline leaves a loaded machine time to start the tasks and probe
  // them, so that the reason is the probe's answer, not that none came yet.
  start(s, "gated", {"--rollout-deadline-ms", "12000", "--drain-ms", "200"});
  release("v2", "hello:2.0", "/missing");
  release("v3", "hello:2.0", "/health");
  std::string first = deploy("z0", 2);
  ASSERT_TRUE(eventually([&] { return running("z0", 2); })) << json(instances()).dump();
  ASSERT_TRUE(eventually([&] { return deployment(first)["status"] == "succeeded"; }));
  std::string id = services()[0]["ID"];

  std::string sick = deploy("z0", 2, "v2");
  json d;
  ASSERT_TRUE(eventually([&] {
    d = deployment(sick);
    return d["status"] == "failed";
  })) << d;
  EXPECT_EQ(d["message"],
            "The instances did not become healthy within 12 s (0 of 2): the health check GET "
            "/missing answered 404.");
  EXPECT_TRUE(eventually([&] { return serviceReleases() == std::vector<std::string>{"v1"}; }));
  EXPECT_EQ(services()[0]["ID"], id);
  // Its tasks read as stopping until a listing no longer shows them.
  EXPECT_TRUE(eventually([&] { return running("z0", 2); })) << json(instances()).dump();

  std::string good = deploy("z0", 2, "v3");
  ASSERT_TRUE(eventually([&] { return deployment(good)["status"] == "succeeded"; }))
      << deployment(good) << json(instances()).dump();
  EXPECT_EQ(serviceReleases(), std::vector<std::string>{"v3"});
  EXPECT_EQ(deployment(first)["message"],
            "No longer current: deployment " + good + " replaced it.");
}

// The tasks of a drained node move to another, and the address follows
// them: its clients see no failure.
TEST_F(SwarmRuntime, ADrainedNodesInstancesMoveAndTheAddressFollows) {
  REQUIRE_SHARED(s, sharedSwarm);
  int port = testing::freeLoopbackPort();
  start(s, "moved", {"--router-listen", "127.0.0.1:" + std::to_string(port)});
  deploy("z0", 2);
  ASSERT_TRUE(eventually([&] { return running("z0", 2); })) << json(instances()).dump();
  RequestLoop loop(port, evon_ + ".z0.localhost");
  ASSERT_TRUE(loop.awaitMore(5)) << ::testing::PrintToString(loop.failures());
  s.setNode(2, "drain", "z0");
  bool moved = eventually([&] {
    return placement()["z0"] == std::multiset<int>{1, 1} && running("z0", 2);
  });
  s.setNode(2, "active", "z0");
  EXPECT_TRUE(moved) << json(placement()).dump() << json(instances()).dump();
  EXPECT_TRUE(loop.awaitMore(10));
  loop.stop();
  EXPECT_EQ(loop.failures(), std::vector<std::string>{});
}

// A smaller count is a new service of the release, and the old one goes as
// a redeploy's does: out of the router, then stopped. Requests that take two
// seconds, and that the router never sends twice, see no failure: the Swarm
// left to stop tasks of its choice would cut those in flight.
TEST_F(SwarmRuntime, AScaleDownDrainsWhatGoes) {
  REQUIRE_SHARED(s, sharedSwarm);
  int port = testing::freeLoopbackPort();
  start(s, "shrink",
        {"--router-listen", "127.0.0.1:" + std::to_string(port), "--drain-ms", "2500",
         "--stop-grace-ms", "1000"});
  std::string three = deploy("z0", 3);
  ASSERT_TRUE(eventually([&] { return running("z0", 3); })) << json(instances()).dump();
  std::vector<std::unique_ptr<RequestLoop>> loops;
  for (int i = 0; i < 4; ++i) {
    loops.push_back(std::make_unique<RequestLoop>(port, evon_ + ".z0.localhost", "/cgi-bin/slow?2",
                                                  50, "POST"));
  }
  // Each loop has had an answer, and another after the change.
  auto answeredAgain = [&] {
    std::vector<int> before;
    for (auto& l : loops) before.push_back(l->answered());
    return eventually([&] {
      for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i]->answered() <= before[i]) return false;
      }
      return true;
    });
  };
  ASSERT_TRUE(answeredAgain()) << ::testing::PrintToString(loops[0]->failures());

  std::string one = deploy("z0", 1);
  ASSERT_TRUE(eventually([&] {
    return deployment(one)["status"] == "succeeded" && placement()["z0"].size() == 1;
  })) << deployment(one)
      << json(instances()).dump();
  EXPECT_TRUE(answeredAgain());
  std::vector<std::string> failures;
  for (auto& l : loops) {
    l->stop();
    auto f = l->failures();
    failures.insert(failures.end(), f.begin(), f.end());
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
  json svc = services();
  ASSERT_EQ(svc.size(), 1u);
  EXPECT_EQ(svc[0]["Spec"]["Labels"]["lumo.deployment"], one);
  EXPECT_EQ(svc[0]["Spec"]["Mode"]["Replicated"]["Replicas"], 1);
  EXPECT_EQ(deployment(three)["message"], "No longer current: deployment " + one + " replaced it.");
  EXPECT_NE(lumod_->log().find("lumod: runtime: draining 1 services (" + evon_ + " v1 in z0)"),
            std::string::npos)
      << lumod_->log();
}

// Nodes 2 and 3 are lost (their Engines stop): the tasks of z0 on node 2 come
// back on node 1 and the address follows them; z1, whose only node is 3,
// reads degraded until node 3 returns and its task runs there again.
TEST_F(SwarmRuntime, ALostNodesTasksMoveAndARegionLeftWithoutNodesReadsDegraded) {
  REQUIRE_SHARED(s, sharedSwarm);
  int port = testing::freeLoopbackPort();
  start(s, "lost",
        {"--router-listen", "127.0.0.1:" + std::to_string(port), "--stop-grace-ms", "1000"});
  std::string z0 = deploy("z0", 2);
  std::string z1 = deploy("z1", 1);
  ASSERT_TRUE(eventually([&] {
    return running("z0", 2) && running("z1", 1) && placement()["z0"] == std::multiset<int>{1, 2};
  })) << json(placement()).dump()
      << json(instances()).dump();
  RequestLoop loop(port, evon_ + ".z0.localhost");
  ASSERT_TRUE(loop.awaitMore(5)) << ::testing::PrintToString(loop.failures());

  // Whatever happens below, the next case finds three nodes ready.
  struct Rejoin {
    const Swarm& s;
    ~Rejoin() {
      for (int n : {2, 3}) s.node("start-node", n);
      eventually([&] {
        auto st = s.nodeStates();
        return st.size() == 3 &&
               std::all_of(st.begin(), st.end(), [](const auto& p) { return p.second == "ready"; });
      });
    }
  } rejoin{s};
  std::thread two([&] { s.node("stop-node", 2); });
  ASSERT_TRUE(s.node("stop-node", 3));
  two.join();

  // The Swarm says why no node takes z1's task (in words that depend on
  // when each node was found down).
  std::string address = "http://" + evon_ + ".z1.localhost:" + std::to_string(port);
  const std::string head =
      "0 of 1 instances running; the missing ones are pending: no suitable node (";
  const std::string tail = "). Address: " + address;
  json d;
  std::string message;
  EXPECT_TRUE(eventually([&] {
    d = deployment(z1);
    message = d.value("message", "");
    return d["status"] == "degraded" && message.rfind(head, 0) == 0 &&
           message.size() > tail.size() && message.substr(message.size() - tail.size()) == tail &&
           instances()["z1"] == std::multiset<std::string>{"pending"};
  })) << d
      << json(instances()).dump();
  EXPECT_TRUE(eventually([&] {
    return placement()["z0"] == std::multiset<int>{1, 1} && running("z0", 2) &&
           deployment(z0)["status"] == "succeeded";
  })) << json(placement()).dump()
      << json(instances()).dump() << deployment(z0);
  EXPECT_TRUE(loop.awaitMore(10));
  EXPECT_EQ(deployment(z1)["status"], "degraded") << json(instances()).dump();

  ASSERT_TRUE(s.node("start-node", 3));
  EXPECT_TRUE(eventually([&] {
    d = deployment(z1);
    return d["status"] == "succeeded" && running("z1", 1);
  })) << d
      << json(instances()).dump();
  EXPECT_EQ(d["message"], "1 of 1 instances running. Address: " + address);
  loop.stop();
  EXPECT_EQ(loop.failures(), std::vector<std::string>{});
}

}  // namespace
}  // namespace klumo::e2e
