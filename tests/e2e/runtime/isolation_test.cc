// No instance stalls the others: a container that floods its output beside
// another evon's deploy, with the Engine's events keeping `instance` current.
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "docker_runtime_fixture.h"

namespace klumo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

class Isolation : public DockerRuntime {
 protected:
  // lumod's resident memory, in KiB.
  long rssKiB() {
    std::ifstream status("/proc/" + std::to_string(lumod_->pid()) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
      if (key == "VmRSS:") {
        status >> value;
        return value;
      }
      status.ignore(1 << 12, '\n');
    }
    return -1;
  }
};

TEST_F(Isolation, AFloodingInstanceLeavesOtherDeploysAndRequestsTheirTimesAndStaysBounded) {
  REQUIRE_SHARED(e, namespacedEngine);
  constexpr uint64_t kKeep = 300;
  startLumod(e, "flood",
             {"--log-keep", std::to_string(kKeep), "--log-rate", "65536", "--log-max-size", "1m",
              "--log-max-file", "2"});
  const std::string flooding = evon_;
  release("v1", "hello:1.0", "", {{"global", {{{"key", "FLOOD"}, {"value", "1"}}}}});
  deploy("v1", 1);
  ASSERT_TRUE(eventually([&] { return logs("v1", "keyword=y&size=10")["records"].size() == 10; }))
      << json(instances()).dump();

  // Another evon deploys and becomes healthy beside the flood, and every
  // request answers meanwhile.
  evon_ = flooding + "-calm";
  ASSERT_EQ(user_->run({"register", evon_}).status, 0);
  release("v1", "hello:1.0", "/health");
  std::string calm = deploy("v1", 2);
  auto slowest = Clock::duration::zero();
  ASSERT_TRUE(eventually([&] {
    auto began = Clock::now();
    bool done = deployment(calm)["status"] == "succeeded";
    slowest = std::max(slowest, Clock::now() - began);
    return done;
  })) << deployment(calm);
  EXPECT_LT(slowest, std::chrono::seconds(2));

  // What lumod keeps of the flood stays within its bound, and so does the
  // Engine's own file of the container's output.
  evon_ = flooding;
  auto kept = logs("v1", "keyword=y&size=10000")["records"];
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LE(kept.size(), kKeep);
  auto c = containers();
  ASSERT_EQ(c.size(), 1u);
  json full = e.get("/containers/" + c.begin()->second["Id"].get<std::string>() + "/json");
  EXPECT_EQ(full["HostConfig"]["LogConfig"],
            json::parse(R"({"Type":"json-file","Config":{"max-size":"1m","max-file":"2"}})"));
  // Rotated at least once: the file holds less than all that was written.
  std::string logPath = full["LogPath"];
  ASSERT_TRUE(eventually([&] { return std::ifstream(logPath + ".1").good(); }, 30));
  struct stat st {};
  ASSERT_EQ(::stat(logPath.c_str(), &st), 0);
  EXPECT_LE(st.st_size, 1100 * 1024);
  EXPECT_LT(rssKiB(), 200 * 1024);
}

// With the slow pace set far off, only the Engine's events can make lumod
// see a killed instance, and start it again, within seconds.
TEST_F(Isolation, AnInstanceKilledOnTheEngineIsSeenAndHealedFromItsEvents) {
  REQUIRE_SHARED(e, namespacedEngine);
  startLumod(e, "events", {"--idle-pass-ms", "600000"});
  release("v1", "hello:1.0", "/health");
  std::string id = deploy("v1", 1);
  ASSERT_TRUE(eventually([&] { return deployment(id)["status"] == "succeeded"; }))
      << deployment(id);
  auto c = containers();
  ASSERT_EQ(c.size(), 1u);
  const std::string cid = c.begin()->second["Id"];
  auto started = [&] { return e.get("/containers/" + cid + "/json")["State"]; };
  const std::string before = started()["StartedAt"];
  curl(e.socket, {"-X", "POST", "http://docker/v1.40/containers/" + cid + "/kill"});
  json now;
  EXPECT_TRUE(eventually(
      [&] {
        now = started();
        return now["Running"] == true && now["StartedAt"] != before && allRunning(1);
      },
      10))
      << now << json(instances()).dump();
}

}  // namespace
}  // namespace klumo::e2e
