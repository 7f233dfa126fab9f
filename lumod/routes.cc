#include "lumod/routes.h"

#include "lumod/model/catalog_ops.h"
#include "lumod/model/cleanup.h"
#include "lumod/model/evons.h"
#include "lumod/model/exec_monitor.h"
#include "lumod/model/fleet.h"
#include "lumod/model/logs.h"
#include "lumod/model/releases.h"
#include "lumod/model/rules.h"

namespace lumod {

const std::vector<Route>& routes() {
  static const std::vector<Route> table = {
      {"POST", {"evons"}, createEvon},
      {"GET", {"evons"}, getEvons},
      {"DELETE", {"evons", "*"}, deleteEvon},
      {"POST", {"evons", "*", "apply"}, applyEvon},
      {"POST", {"evons", "*", "unapply"}, unApplyEvon},
      {"GET", {"appliedevons"}, getAppliedevons},
      {"POST", {"evons", "*", "desc"}, changeEvonDesc},
      {"GET", {"flavors"}, listFlavors},
      {"GET", {"regions"}, listRegions},
      {"GET", {"images"}, listImages},
      {"GET", {"images", "token"}, getImageToken},

      {"GET", {"evons", "*", "info", "brief"}, getEvonInfoBrief},
      {"GET", {"evons", "*", "info", "detail"}, getEvonInfoDetail},
      {"POST", {"evons", "*", "releases"}, createRelease},
      {"GET", {"evons", "*", "releases", "*", "brief"}, getReleaseInfoBrief},
      {"GET", {"evons", "*", "releases", "*", "detail"}, getReleaseInfoDetail},
      {"POST", {"evons", "*", "deployments"}, createDeployment},
      {"GET", {"evons", "*", "deployments"}, listDeployments},
      {"GET", {"evons", "*", "deployments", "*"}, getDeployment},

      {"GET", {"evons", "*", "instances"}, getEvonInstances},
      {"GET", {"evons", "*", "releases", "*", "regions", "*", "logs", "search"}, getLogsSearch},
      {"POST", {"evons", "*", "regions", "*", "instances", "*", "exec"}, createExec},
      {"POST",
       {"evons", "*", "regions", "*", "instances", "*", "exec", "*", "resize"},
       resizeExecTTY},
      {"GET", {"evons", "*", "monitors"}, getEvonMonitors},

      {"POST", {"evons", "*", "lbalgorithm"}, updateEvonLbalgorithm},
      {"GET", {"evons", "*", "lbalgorithm"}, getEvonLbalgorithm},
      {"GET", {"evons", "*", "autoscalings"}, getEvonAutoscalings},
      {"GET", {"evons", "*", "autoscalings", "logs"}, getEvonAutoscalingsLogs},
      {"POST", {"evons", "*", "autoscalings", "*"}, setEvonAutoscaling},
      {"POST", {"evons", "*", "autoscalings", "*", "switch"}, switchEvonAutoscalings},
      {"DELETE", {"evons", "*", "autoscalings", "*"}, deleteEvonAutoscalings},
      {"GET", {"evons", "*", "official"}, getOfficialStatus},
      {"POST", {"evons", "*", "official"}, switchOfficalStatus},
      {"DELETE", {"user", "evons"}, deleteUserEvons},
  };
  return table;
}

Operation findRoute(const std::string& method, const std::vector<std::string>& segments,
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
      return r.operation;
    }
  }
  return nullptr;
}

}  // namespace lumod
