// A swarm scale-down is a new service of the smaller count beside the larger
// one, which serves until the new one is healthy. The larger one's healthy
// tasks do not count for the new deployment: one whose tasks can be placed
// nowhere fails at its deadline, and the larger service serves on.
#include <nlohmann/json.hpp>

#include "engine_stand_in.h"
#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using nlohmann::json;

class SwarmScaleDown : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    settings_.runtime = "swarm";
    settings_.engine = engine_.address();
    settings_.busyPassMs = settings_.idlePassMs = 20;
    settings_.drainMs = 0;
    // The shortest deadline there is: three of the release's 1 s timeouts.
    settings_.rolloutDeadlineMs = 1;
    reopen();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
    ASSERT_TRUE(makeProbedRelease("v1", health_.port(), 1));
  }
  void TearDown() override { service_.reset(); }  // the worker stops before the stand-ins go
  std::string deploy(int expect) {
    Reply r = send(kAlice, "POST", "/v1/evons/app1/deployments",
                   json{{"verstr", "v1"}, {"region", "z0"}, {"expect", expect}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body).value("deployment_id", "");
  }
  json deployment(const std::string& id) {
    return json::parse(send(kAlice, "GET", "/v1/evons/app1/deployments/" + id).body);
  }
  EngineStandIn engine_{true};
  HealthyEndpoint health_;
};

TEST_F(SwarmScaleDown, OneWhoseTasksCannotBePlacedFailsAtItsDeadlineAndTheLargerServesOn) {
  std::string two = deploy(2);
  ASSERT_TRUE(waitFor([&] { return deployment(two)["status"] == "succeeded"; })) << deployment(two);
  engine_.apply(Change::unplaceable);
  std::string one = deploy(1);
  json d;
  ASSERT_TRUE(waitFor([&] {
    d = deployment(one);
    return d["status"] == "failed";
  })) << d;
  EXPECT_EQ(d["message"],
            "The instances did not become healthy within 3 s (0 of 1): no instance answered yet.");
  // Its service goes; the larger one's two tasks serve as they did.
  ASSERT_TRUE(waitFor([&] {
    json groups =
        json::parse(send(kAlice, "GET", "/v1/evons/app1/instances?region=&release_ver=").body);
    return groups.size() == 1 && groups[0]["instances"].size() == 2 &&
           groups[0]["instances"][0]["status"] == "running" &&
           groups[0]["instances"][1]["status"] == "running";
  }));
  EXPECT_EQ(deployment(two)["status"], "succeeded");
  EXPECT_EQ(deployment(two)["message"], "2 of 2 instances running.");
}

}  // namespace
}  // namespace lumod::testing
