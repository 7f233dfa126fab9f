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

const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"POST", {"evons"}, model::createEvon},
      {"GET", {"evons"}, model::getEvons},
      {"DELETE", {"evons", "*"}, model::deleteEvon},
      {"POST", {"evons", "*", "apply"}, model::applyEvon},
      {"POST", {"evons", "*", "unapply"}, model::unApplyEvon},
      {"GET", {"appliedevons"}, model::getAppliedevons},
      {"POST", {"evons", "*", "desc"}, model::changeEvonDesc},
      {"GET", {"flavors"}, model::listFlavors},
      {"GET", {"regions"}, model::listRegions},
      {"GET", {"images"}, model::listImages, true},
      {"GET", {"images", "token"}, model::getImageToken},

      {"GET", {"evons", "*", "info", "brief"}, model::getEvonInfoBrief},
      {"GET", {"evons", "*", "info", "detail"}, model::getEvonInfoDetail},
      {"POST", {"evons", "*", "releases"}, model::createRelease, true},
      {"GET", {"evons", "*", "releases", "*", "brief"}, model::getReleaseInfoBrief},
      {"GET", {"evons", "*", "releases", "*", "detail"}, model::getReleaseInfoDetail},
      {"POST", {"evons", "*", "deployments"}, model::createDeployment},
      {"GET", {"evons", "*", "deployments"}, model::listDeployments},
      {"GET", {"evons", "*", "deployments", "*"}, model::getDeployment},

      {"GET", {"evons", "*", "instances"}, model::getEvonInstances},
      {"GET",
       {"evons", "*", "releases", "*", "regions", "*", "logs", "search"},
       model::getLogsSearch},
      {"POST", {"evons", "*", "regions", "*", "instances", "*", "exec"}, model::createExec},
      {"POST",
       {"evons", "*", "regions", "*", "instances", "*", "exec", "*", "resize"},
       model::resizeExecTTY},
      {"GET", {"evons", "*", "monitors"}, model::getEvonMonitors},

      {"POST", {"evons", "*", "lbalgorithm"}, model::updateEvonLbalgorithm},
      {"GET", {"evons", "*", "lbalgorithm"}, model::getEvonLbalgorithm},
      {"GET", {"evons", "*", "autoscalings"}, model::getEvonAutoscalings},
      {"GET", {"evons", "*", "autoscalings", "logs"}, model::getEvonAutoscalingsLogs},
      {"POST", {"evons", "*", "autoscalings", "*"}, model::setEvonAutoscaling},
      {"POST", {"evons", "*", "autoscalings", "*", "switch"}, model::switchEvonAutoscalings},
      {"DELETE", {"evons", "*", "autoscalings", "*"}, model::deleteEvonAutoscalings},
      {"GET", {"evons", "*", "official"}, model::getOfficialStatus},
      {"POST", {"evons", "*", "official"}, model::switchOfficalStatus},
      {"DELETE", {"user", "evons"}, model::deleteUserEvons},
  };
  return table;
}

const Route* findRoute(const std::string& method, const std::vector<std::string>& segments,
                       std::vector<std::string>& params) {
  for (const Route& r : routes()) {
    if (method != r.method || r.pattern.size() != segments.size()) continue;
    std::vector<std::string> found;
    bool match = true;
    for (size_t i = 0; i < segments.size() && match; ++i) {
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
