// The rules lumod keeps and hands back, and the operator's user clean-up.
#include <nlohmann/json.hpp>

#include "lumod/model/cleanup.h"
#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using nlohmann::json;

class Rules : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PUBLIC"})").status, 200);
    ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/releases",
                   R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1"})")
                  .status,
              200);
  }
};

TEST_F(Rules, AutoscalingRulesAreKeptSwitchedAndDeleted) {
  const std::string cpu =
      R"({"region":"z0","release":"v1","min_num":1,"max_num":4,"step":1,"scale_up_cpu":80,"scale_down_cpu":20})";
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/autoscalings/cpu", cpu).status, 200);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/app1/autoscalings/cpu", cpu).status, 403);
  EXPECT_EQ(send(kAlice, "POST", "/v1/evons/app1/autoscalings/disk", cpu).status, 404);
  EXPECT_EQ(
      send(kAlice, "POST", "/v1/evons/app1/autoscalings/cpu/switch?action=up&region=z0").status,
      400);
  ASSERT_EQ(
      send(kAlice, "POST", "/v1/evons/app1/autoscalings/cpu/switch?action=on&region=z0").status,
      200);

  Reply r = send(kBob, "GET", "/v1/evons/app1/autoscalings");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            R"([{"evon":"app1","region":"z0","release":"v1","type":"cpu","by_cpu":{"enabled":true,)"
            R"("min_num":1,"max_num":4,"step":1,"scale_up_cpu":80,"scale_down_cpu":20,)"
            R"("ctime":"2023-11-14T22:13:20Z","mtime":"2023-11-14T22:13:20Z"}}])");
  EXPECT_EQ(
      send(kAlice, "GET", "/v1/evons/app1/autoscalings/logs?from=&page_num=&page_size=&region=&to=")
          .body,
      R"({"total":0,"logs":[]})");
  ASSERT_EQ(send(kAlice, "DELETE", "/v1/evons/app1/autoscalings/cpu?region=z0").status, 200);
  EXPECT_EQ(send(kAlice, "DELETE", "/v1/evons/app1/autoscalings/cpu?region=z0").status, 404);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/autoscalings").body, "[]");
}

TEST_F(Rules, LoadBalancingAndTheOfficialFlag) {
  ASSERT_EQ(
      send(
          kAlice, "POST", "/v1/evons/app1/lbalgorithm",
          R"({"type":"rr","policy":{"max_faults":3,"max_disabled_num":1,"max_disabled_ratio":0.5,"disabled_recheck_interval":10},"region":"z1"})")
          .status,
      200);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/lbalgorithm?region=z0").body, "[]");
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/lbalgorithm").body,
            R"([{"evon":"app1","type":"rr","policy":{"max_faults":3,"max_disabled_num":1,)"
            R"("max_disabled_ratio":0.5,"disabled_recheck_interval":10},"region":"z1"}])");
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/official").body, R"({"official":"false"})");
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/official", R"({"official":true})").status, 200);
  EXPECT_EQ(send(kBob, "GET", "/v1/evons/app1/official").body, R"({"official":"true"})");
}

TEST_F(Rules, OnlyTheOperatorKeyFreezesAUsersEvons) {
  settings_.operatorKey = "operator-key";
  reopen();
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/deployments",
                 R"({"verstr":"v1","region":"z0","expect":2})")
                .status,
            200);
  json wrong = {{"uid", 1}, {"uidSign", uidSignature("another-key", 1)}};
  EXPECT_EQ(send(kBob, "DELETE", "/v1/user/evons", wrong.dump()).status, 403);
  json right = {{"uid", 1}, {"uidSign", uidSignature("operator-key", 1)}};
  Reply r = send(kBob, "DELETE", "/v1/user/evons", right.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(
      r.body,
      R"({"list":[{"evon":"app1","official":false,"mode":"PUBLIC","release":"v1","num":2}]})");
  // Frozen: readable, no longer deployable, nothing running.
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/instances?region=&release_ver=").body, "[]");
  EXPECT_EQ(send(kAlice, "POST", "/v1/evons/app1/deployments",
                 R"({"verstr":"v1","region":"z0","expect":1})")
                .status,
            403);
  EXPECT_EQ(send(kBob, "DELETE", "/v1/user/evons", right.dump()).body, R"({"list":[]})");
}

}  // namespace
}  // namespace lumod::testing
