// Deployments, the instances they start and stop, and the logs those write.
#include <nlohmann/json.hpp>

#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using nlohmann::json;

class Fleet : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
    for (const char* v : {"v1", "v2"}) {
      std::string body =
          std::string(R"({"verstr":")") + v +
          R"(","image":"app:1.0","flavor":"C2M4","health_check":{"path":"/health","timeout":3}})";
      ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/releases", body).status, 200);
    }
  }
  std::string deploy(const std::string& v, const std::string& region, int expect) {
    Reply r = send(kAlice, "POST", "/v1/evons/app1/deployments",
                   json{{"verstr", v}, {"region", region}, {"expect", expect}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body).value("deployment_id", "");
  }
  json get(const std::string& target) {
    Reply r = send(kAlice, "GET", target);
    EXPECT_EQ(r.status, 200) << target << " -> " << r.body;
    return json::parse(r.body);
  }
  json deployment(const std::string& id) { return get("/v1/evons/app1/deployments/" + id); }
};

TEST_F(Fleet, ADeploymentScalesAndMovesThroughItsStates) {
  std::string first = deploy("v1", "z0", 3);
  json d = deployment(first);
  EXPECT_EQ(d["origin"], 0);
  EXPECT_EQ(d["expect"], 3);
  EXPECT_EQ(d["status"], "deploying");
  EXPECT_EQ(d["message"], "Scaling from 0 to 3 instances.");
  EXPECT_EQ(d["ctime"], "2023-11-14T22:13:20Z");
  auto groups = get("/v1/evons/app1/instances?region=&release_ver=");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["region"], "z0");
  EXPECT_EQ(groups[0]["instances"].size(), 3u);
  EXPECT_EQ(groups[0]["instances"][0]["status"], "starting");
  EXPECT_EQ(get("/v1/evons/app1/releases/v1/detail")["instances"],
            json::parse(R"([{"region":"z0","expect":3,"actual":0,"unhealthy":0}])"));

  nowMs_ += 1000;  // the settle time
  d = deployment(first);
  EXPECT_EQ(d["status"], "succeeded");
  EXPECT_EQ(d["message"], "3 of 3 instances running.");
  EXPECT_EQ(get("/v1/evons/app1/instances?region=z0&release_ver=v1")[0]["instances"][2]["status"],
            "running");

  std::string down = deploy("v1", "z0", 1);
  d = deployment(down);
  EXPECT_EQ(d["origin"], 3);
  EXPECT_EQ(d["expect"], 1);
  EXPECT_EQ(get("/v1/evons/app1/releases/v1/detail")["instances"],
            json::parse(R"([{"region":"z0","expect":1,"actual":1,"unhealthy":0}])"));
  EXPECT_EQ(deployment(first)["status"], "succeeded");
}

TEST_F(Fleet, ANewerDeploymentSupersedesOneStillRunning) {
  std::string first = deploy("v1", "z1", 2);
  nowMs_ += 10;
  std::string second = deploy("v1", "z1", 5);
  EXPECT_EQ(deployment(first)["status"], "superseded");
  EXPECT_EQ(deployment(first)["message"],
            "Superseded by deployment " + second + " before it finished.");
  EXPECT_EQ(deployment(second)["origin"], 2);
  auto list = get("/v1/evons/app1/deployments");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["deployment_id"], first);
  EXPECT_EQ(list[1]["deployment_id"], second);
}

TEST_F(Fleet, InstancesAreGroupedByRegionAndRelease) {
  deploy("v2", "z0", 1);
  deploy("v1", "z1", 1);
  deploy("v1", "z0", 2);
  auto groups = get("/v1/evons/app1/instances?region=&release_ver=");
  std::vector<std::string> keys;
  for (const auto& g : groups) {
    keys.push_back(g["region"].get<std::string>() + "/" + g["verstr"].get<std::string>() + "/" +
                   std::to_string(g["instances"].size()));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"z0/v1/2", "z0/v2/1", "z1/v1/1"}));
  EXPECT_EQ(get("/v1/evons/app1/instances?region=z1&release_ver=").size(), 1u);
  EXPECT_EQ(get("/v1/evons/app1/instances?region=&release_ver=v2").size(), 1u);
  auto detail = get("/v1/evons/app1/info/detail?region=z0");
  EXPECT_EQ(detail["releases"][0]["instances"].size(), 1u);  // v1 in z0 only
}

TEST_F(Fleet, LogsAreSearchedByTimeInstanceKeywordTypeAndSize) {
  deploy("v1", "z0", 2);
  nowMs_ += 5000;
  const std::string base = "/v1/evons/app1/releases/v1/regions/z0/logs/search";
  auto all = get(base + "?from=&instance_id=&keyword=&size=&to=&type=")["records"];
  ASSERT_EQ(all.size(), 8u);  // four lines from each instance
  std::string id = all[0]["instance_id"];
  EXPECT_EQ(all[0]["message"], "INFO starting instance " + id + " of app1 v1 in z0");
  EXPECT_EQ(all[0]["timestamp"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(all[2]["timestamp"], "2023-11-14T22:13:20.001Z");
  EXPECT_EQ(all[0]["type"], "stdout");
  EXPECT_EQ(get(base + "?instance_id=" + id)["records"].size(), 4u);
  EXPECT_EQ(get(base + "?keyword=is+running")["records"].size(), 2u);
  EXPECT_EQ(get(base + "?type=stderr")["records"].size(), 0u);
  EXPECT_EQ(get(base + "?type=0")["records"].size(), 8u);
  auto late = get(base + "?from=1700000000500");
  ASSERT_EQ(late["records"].size(), 2u);
  EXPECT_EQ(late["records"][0]["timestamp"], "2023-11-14T22:13:21.000Z");
  EXPECT_EQ(get(base + "?to=1700000000001")["records"].size(), 4u);
  auto last = get(base + "?size=1")["records"];
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0]["message"], all[7]["message"]);
}

TEST_F(Fleet, ARemovedInstanceLogsItsStopAndANoHealthCheckReleaseWarns) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/releases",
                 R"({"verstr":"v3","image":"app:1.0","flavor":"C1M1"})")
                .status,
            200);
  deploy("v3", "z1", 1);
  nowMs_ += 10;
  deploy("v3", "z1", 0);
  auto rec = get("/v1/evons/app1/releases/v3/regions/z1/logs/search?type=stderr")["records"];
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0]["message"], "WARN no health check configured; the instance counts as healthy");
  auto stop = get("/v1/evons/app1/releases/v3/regions/z1/logs/search?keyword=stopped")["records"];
  EXPECT_EQ(stop.size(), 1u);
  EXPECT_EQ(get("/v1/evons/app1/instances?region=z1&release_ver=").size(), 0u);
}

}  // namespace
}  // namespace lumod::testing
