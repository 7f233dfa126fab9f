// The docker runtime's passes: from records and containers to actions.
#include "lumod/runtime/rollout_plan.h"

#include <gtest/gtest.h>

#include "lumod/runtime/service_plan.h"
#include "unit/lumod/layers.h"

namespace lumod {
namespace {

Container box(const std::string& id, const std::string& verstr, const std::string& state,
              const std::string& evon = "app", const std::string& region = "z0") {
  Container c;
  c.id = id;
  c.evon = evon;
  c.verstr = verstr;
  c.region = region;
  c.state = state;
  return c;
}

std::string summary(const RolloutPlan& p) {
  std::string s;
  for (const auto& c : p.create)
    s += "create " + std::to_string(c.count) + " of #" + std::to_string(c.rollout) + "; ";
  for (const auto& id : p.start) s += "start " + id + "; ";
  for (const auto& id : p.heal) s += "heal " + id + "; ";
  for (const auto& id : p.remove) s += "remove " + id + "; ";
  for (const auto& m : p.marks) s += m.deployment + " " + m.status + "; ";
  return s;
}

TEST(RolloutPlan, FromRecordsAndContainersToActions) {
  struct Case {
    const char* name;
    std::vector<RolloutState> rollouts;
    std::vector<Container> containers;
    std::set<std::string> healthy;
    std::string want;
  };
  const RolloutState v1x2{"d1", "app", "v1", "z0", 2, "deploying"};
  const RolloutState v1done{"d1", "app", "v1", "z0", 2, "succeeded"};
  const RolloutState v1x1{"d3", "app", "v1", "z0", 1, "deploying"};
  const RolloutState v2x1{"d2", "app", "v2", "z0", 1, "deploying"};
  const RolloutState v2failed{"d2", "app", "v2", "z0", 1, "failed"};
  const std::vector<Case> cases = {
      {"a new deployment makes its containers", {v1x2}, {}, {}, "create 2 of #0; "},
      {"half made after a crash: the rest, and a start",
       {v1x2},
       {box("a", "v1", "created")},
       {},
       "create 1 of #0; start a; "},
      {"all run: nothing to do",
       {v1x2},
       {box("a", "v1", "running"), box("b", "v1", "running")},
       {"a", "b"},
       ""},
      {"one restarting: the Engine restarts it",
       {v1x2},
       {box("a", "v1", "running"), box("b", "v1", "restarting")},
       {"a"},
       ""},
      {"one stopped for good (docker kill): started again",
       {v1done},
       {box("a", "v1", "running"), box("b", "v1", "exited")},
       {"a"},
       "heal b; "},
      {"too many: the newest go",
       {v1done},
       {box("a", "v1", "running"), box("b", "v1", "running"), box("c", "v1", "running")},
       {"a", "b", "c"},
       "remove c; "},
      {"scale-down takes the failing ones before the serving ones",
       {v1done, v1x1},
       {box("a", "v1", "running"), box("b", "v1", "running"), box("c", "v1", "running")},
       {"c"},
       "remove b; remove a; "},
      {"the old release stays until the new runs",
       {v1x2, v2x1},
       {box("a", "v1", "running"), box("b", "v1", "running")},
       {"a", "b"},
       "create 1 of #1; d1 superseded; "},
      {"and while the new runs but fails its health check",
       {v1done, v2x1},
       {box("a", "v1", "running"), box("n", "v2", "running")},
       {"a"},
       ""},
      {"then the old goes once the new is healthy",
       {v1done, v2x1},
       {box("a", "v1", "running"), box("n", "v2", "running")},
       {"a", "n"},
       "remove a; "},
      {"a failed deployment falls back to the one before, which keeps serving",
       {v1done, v2failed},
       {box("a", "v1", "running"), box("b", "v1", "running"), box("n", "v2", "running")},
       {"a", "b"},
       "remove n; "},
      {"no deployment of the evon: everything goes",
       {},
       {box("a", "v1", "running"), box("x", "v1", "removing")},
       {"a"},
       "remove a; "},
      {"count 0",
       {{"d3", "app", "v1", "z0", 0, "deploying"}},
       {box("a", "v1", "running")},
       {"a"},
       "remove a; "},
      {"regions stay apart",
       {v1done},
       {box("a", "v1", "running"), box("b", "v1", "running"),
        box("z", "v1", "running", "app", "z1")},
       {"a", "b", "z"},
       "remove z; "},
      {"a dead container is replaced",
       {v1done},
       {box("a", "v1", "running"), box("b", "v1", "dead")},
       {"a"},
       "create 1 of #0; remove b; "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(planRollouts(c.rollouts, c.containers, c.healthy)), c.want) << c.name;
  }
}

std::string summary(const ServicePlan& p) {
  std::string s;
  for (size_t i : p.create) s += "create for #" + std::to_string(i) + "; ";
  for (const auto& [id, n] : p.scale) s += "scale " + id + " to " + std::to_string(n) + "; ";
  for (const auto& id : p.remove) s += "remove " + id + "; ";
  for (const auto& id : p.outgoing) s += "outgoing " + id + "; ";
  for (const auto& m : p.marks) s += m.deployment + " " + m.status + "; ";
  for (const auto& [d, why] : p.failures) s += d + " failed: " + why + "; ";
  return s;
}

TEST(ServicePlan, OneServicePerReleaseOfARegion) {
  struct Case {
    const char* name;
    std::vector<RolloutState> rollouts;
    std::vector<SwarmService> services;
    std::map<std::string, uint64_t> running;
    std::map<std::string, std::string> rejected;
    std::string want;
  };
  const RolloutState v1x2{"d1", "app", "v1", "z0", 2, "deploying"};
  const RolloutState v1x3{"d3", "app", "v1", "z0", 3, "deploying"};
  const RolloutState v2x1{"d2", "app", "v2", "z0", 1, "deploying"};
  const SwarmService s1{"s1", "app", "v1", "z0", "d1", 2};
  const SwarmService s2{"s2", "app", "v2", "z0", "d2", 1};
  // Scaling v1 down from 3 (d3, its service s3) to 1 (d5, its service n5).
  const RolloutState v1x3done{"d3", "app", "v1", "z0", 3, "succeeded"};
  const RolloutState v1x1{"d5", "app", "v1", "z0", 1, "deploying"};
  const SwarmService s3{"s3", "app", "v1", "z0", "d3", 3};
  const SwarmService n5{"n5", "app", "v1", "z0", "d5", 1};
  const std::vector<Case> cases = {
      {"a new release gets its service", {v1x2}, {}, {}, {}, "create for #0; "},
      {"its tasks all run: nothing to do", {v1x2}, {s1}, {{"s1", 2}}, {}, ""},
      {"a new count scales it",
       {v1x2, v1x3},
       {s1},
       {{"s1", 2}},
       {},
       "scale s1 to 3; d1 superseded; "},
      {"the old release goes once the new runs",
       {v1x2, v2x1},
       {s1, s2},
       {{"s1", 2}, {"s2", 1}},
       {},
       "remove s1; d1 superseded; "},
      {"but not before", {v1x2, v2x1}, {s1, s2}, {{"s1", 2}}, {}, "d1 superseded; "},
      {"a rejected task fails its deployment and its service goes",
       {v2x1},
       {s2},
       {},
       {{"s2", "no such image"}},
       "remove s2; d2 failed: no such image; "},
      {"no deployment: the service goes", {}, {s1}, {}, {}, "remove s1; "},
      {"count 0", {{"d4", "app", "v1", "z0", 0, "deploying"}}, {s1}, {}, {}, "remove s1; "},
      {"a smaller count gets a service of its own",
       {v1x3done, v1x1},
       {s3},
       {{"s3", 3}},
       {},
       "create for #1; outgoing s3; "},
      {"and the larger one serves until its tasks run",
       {v1x3done, v1x1},
       {s3, n5},
       {{"s3", 3}},
       {},
       "outgoing s3; "},
      {"then it goes",
       {v1x3done, v1x1},
       {s3, n5},
       {{"s3", 3}, {"n5", 1}},
       {},
       "remove s3; outgoing s3; "},
      {"a scale-down that failed leaves the larger service, and its own goes",
       {v1x3done, {"d5", "app", "v1", "z0", 1, "failed"}},
       {s3, n5},
       {{"s3", 3}},
       {},
       "remove n5; outgoing n5; "},
      {"a larger count meanwhile scales the smaller service up",
       {v1x3done, v1x1, {"d6", "app", "v1", "z0", 2, "deploying"}},
       {s3, n5},
       {{"s3", 3}},
       {},
       "scale n5 to 2; outgoing s3; d5 superseded; "},
      {"and the first count again takes the larger service as it is",
       {v1x3done, v1x1, {"d6", "app", "v1", "z0", 3, "deploying"}},
       {s3, n5},
       {{"s3", 3}},
       {},
       "remove n5; outgoing n5; d5 superseded; "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(planServices(c.rollouts, c.services, c.running, c.rejected)), c.want)
        << c.name;
  }
}

}  // namespace
}  // namespace lumod
