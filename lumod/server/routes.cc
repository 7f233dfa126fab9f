/*
 * Maps a method and the path's segments to the operation that serves them. The table in routes()
 * is the single source: findRoute scans it from the top and hands back a pointer to a row together
 * with the segments its wildcards captured, and Route::name spells a row as text. Patterns leave
 * out the "/v1" prefix that name() adds, so segments must be passed without it.
 */
#include "lumod/server/routes.h"

#include "lumod/model/catalog_ops.h"
#include "lumod/model/cleanup.h"
#include "lumod/model/evons.h"
#include "lumod/model/exec_monitor.h"
#include "lumod/model/fleet.h"
#include "lumod/model/logs.h"
#include "lumod/model/releases.h"
#include "lumod/model/rules.h"

namespace lumod::server {

// The table is built once, on the first call, in a way that is safe across threads, and is never
// changed afterwards, so pointers to its rows stay valid. As it stands no request fits two rows,
// so their order decides nothing; a new row whose literal segment overlaps a "*" of the same
// method and length must stand above it, because the first match wins.
const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"POST", {"evons"}, model::createEvon, Access::Writes},
      {"GET", {"evons"}, model::getEvons, Access::Reads},
      {"DELETE", {"evons", "*"}, model::deleteEvon, Access::Writes},
      {"POST", {"evons", "*", "apply"}, model::applyEvon, Access::Writes},
      {"POST", {"evons", "*", "unapply"}, model::unApplyEvon, Access::Writes},
      {"GET", {"appliedevons"}, model::getAppliedevons, Access::Reads},
      {"POST", {"evons", "*", "desc"}, model::changeEvonDesc, Access::Writes},
      {"GET", {"flavors"}, model::listFlavors, Access::Reads},
      {"GET", {"regions"}, model::listRegions, Access::Reads},
      {"GET", {"images"}, model::listImages, Access::Reads, true},
      {"GET", {"images", "token"}, model::getImageToken, Access::Reads},

      {"GET", {"evons", "*", "info", "brief"}, model::getEvonInfoBrief, Access::Reads},
      {"GET", {"evons", "*", "info", "detail"}, model::getEvonInfoDetail, Access::Reads},
      {"POST", {"evons", "*", "releases"}, model::createRelease, Access::Writes, true},
      {"GET", {"evons", "*", "releases", "*", "brief"}, model::getReleaseInfoBrief, Access::Reads},
      {"GET",
       {"evons", "*", "releases", "*", "detail"},
       model::getReleaseInfoDetail,
       Access::Reads},
      {"POST", {"evons", "*", "deployments"}, model::createDeployment, Access::Writes},
      {"GET", {"evons", "*", "deployments"}, model::listDeployments, Access::Reads},
      {"GET", {"evons", "*", "deployments", "*"}, model::getDeployment, Access::Reads},

      {"GET", {"evons", "*", "instances"}, model::getEvonInstances, Access::Reads},
      {"GET",
       {"evons", "*", "releases", "*", "regions", "*", "logs", "search"},
       model::getLogsSearch,
       Access::Reads},
      {"POST",
       {"evons", "*", "regions", "*", "instances", "*", "exec"},
       model::createExec,
       Access::Writes},
      {"POST",
       {"evons", "*", "regions", "*", "instances", "*", "exec", "*", "resize"},
       model::resizeExecTTY,
       Access::Writes},
      {"GET", {"evons", "*", "monitors"}, model::getEvonMonitors, Access::Reads},

      {"POST", {"evons", "*", "lbalgorithm"}, model::updateEvonLbalgorithm, Access::Writes},
      {"GET", {"evons", "*", "lbalgorithm"}, model::getEvonLbalgorithm, Access::Reads},
      {"GET", {"evons", "*", "autoscalings"}, model::getEvonAutoscalings, Access::Reads},
      {"GET",
       {"evons", "*", "autoscalings", "logs"},
       model::getEvonAutoscalingsLogs,
       Access::Reads},
      {"POST", {"evons", "*", "autoscalings", "*"}, model::setEvonAutoscaling, Access::Writes},
      {"POST",
       {"evons", "*", "autoscalings", "*", "switch"},
       model::switchEvonAutoscalings,
       Access::Writes},
      {"DELETE",
       {"evons", "*", "autoscalings", "*"},
       model::deleteEvonAutoscalings,
       Access::Writes},
      {"GET", {"evons", "*", "official"}, model::getOfficialStatus, Access::Reads},
      {"POST", {"evons", "*", "official"}, model::switchOfficalStatus, Access::Writes},
      {"DELETE", {"user", "evons"}, model::deleteUserEvons, Access::Writes},
  };
  return table;
}

std::string Route::name() const {
  std::string n = std::string(method) + " /v1";
  for (const char* p : pattern) n += std::string("/") + p;
  return n;
}

// Captures come in path order: POST with evons, web, autoscalings, r1, switch gives params {"web",
// "r1"}. Without a match the result is null and params keeps its old content; a known path with
// the wrong method ends the same way as an unknown path.
const Route* findRoute(const std::string& method, const std::vector<std::string>& segments,
                       std::vector<std::string>& params) {
  for (const Route& r : routes()) {
    if (method != r.method || r.pattern.size() != segments.size()) continue;
    // Collected afresh for each row, since a row may capture a segment and then fail on a later
    // literal; params is touched only once the whole pattern fits.
    std::vector<std::string> found;
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
      // The string_view makes this compare text; comparing the bare C strings would compare their
      // addresses. A "*" takes exactly one segment, whatever it holds.
      if (std::string_view(r.pattern[i]) == "*") {
        found.push_back(segments[i]);
      } else {
        match = segments[i] == r.pattern[i];
      }
    }
    if (match) {
      params = std::move(found);
      return &r;
    }
  }
  return nullptr;
}

}  // namespace lumod::server
