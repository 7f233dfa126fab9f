// After each pass the router of every evon and region with a deployment
// is pointed at the instances that serve there now: running, and passing
// their health check where the release has one. Before a pass removes
// instances the router is told to leave them out.
#include <algorithm>
#include <iostream>

#include "lumod/runtime/engine_runtime.h"

namespace lumod::runtime {

EngineRuntime::RecipeOfRelease EngineRuntime::recipesByRelease(const Records& records) {
  RecipeOfRelease out;
  for (const auto& r : records.rollouts) {
    out[r.evon + "\n" + r.region + "\n" + r.verstr] = &records.recipes.at(r.deployment);
  }
  return out;
}

// The instances to go are left out of the router first. While the target
// of their evon and region wants instances, the last ones serving there stay
// until another serves: a new release that is not healthy yet is not left
// alone with the requests.
void EngineRuntime::drain(std::vector<std::string>& remove, const Records& records) {
  if (!router_ || remove.empty()) return;
  std::vector<Seen> seen;
  {
    std::lock_guard<std::mutex> lock(mu_);
    seen = seen_;
  }
  std::set<std::string> going(remove.begin(), remove.end());
  std::vector<RolloutPlan::Mark> ignored;
  auto targets = targetsOf(records.rollouts, ignored);
  std::map<Place, bool> othersServe;
  for (const auto& s : seen) {
    if (s.counted) othersServe[{s.c.evon, s.c.region}] |= !going.count(s.c.id);
  }
  std::vector<Seen> staying;
  for (const auto& s : seen) {
    Place place{s.c.evon, s.c.region};
    auto t = targets.find(place);
    bool hold = s.counted && !othersServe[place] && t != targets.end() &&
                records.rollouts[t->second].expect > 0;
    if (hold) going.erase(s.c.id);
    if (!going.count(s.c.id)) staying.push_back(s);
  }
  remove.erase(std::remove_if(remove.begin(), remove.end(),
                              [&](const std::string& id) { return !going.count(id); }),
               remove.end());
  route(staying, records, recipesByRelease(records));
}

void EngineRuntime::route(const std::vector<Seen>& seen, const Records& records,
                          const RecipeOfRelease& recipeOfRelease) {
  if (!router_) return;
  std::map<Place, Route> places;
  for (const auto& r : records.rollouts) {
    if (records.evons.count(r.evon)) places[{r.evon, r.region}] = Route{r.evon, r.region, {}};
  }
  for (const auto& s : seen) {
    const Container& c = s.c;
    auto place = places.find({c.evon, c.region});
    auto recipe = recipeOfRelease.find(c.evon + "\n" + c.region + "\n" + c.verstr);
    if (!s.counted || c.state != "running" || c.ip.empty() || place == places.end() ||
        recipe == recipeOfRelease.end()) {
      continue;
    }
    place->second.upstreams.push_back(
        {c.ip, static_cast<int64_t>(recipe->second->portOf(c)), c.instance});
  }
  std::vector<Route> routes;
  routes.reserve(places.size());
  for (auto& [place, r] : places) routes.push_back(std::move(r));
  auto err = router_->apply(routes);
  std::string text = err ? err.text() : std::string();
  // Said once, not at every pass while it lasts.
  if (text != routeError_) {
    std::cerr << (text.empty() ? std::string("lumod: router: serving again\n")
                               : "lumod: router: " + text + "\n");
    routeError_ = text;
  }
}

}  // namespace lumod::runtime
