#include "commands/deploy/deploy_view.h"

#include <algorithm>
#include <utility>

#include "text/render.h"

namespace klumo::commands {

void deploySortByTime(std::vector<api::Deployment>& list) {
  std::sort(list.begin(), list.end(), [](const api::Deployment& a, const api::Deployment& b) {
    return a.Ctime.before(b.Ctime);
  });
}

std::string deploymentTable(const std::vector<api::Deployment>& list) {
  std::string t = "Version\tExpect\tRegion\tCreated\tId\tStatus\tMessage\n";
  for (const api::Deployment& d : list) {
    t += d.Verstr + '\t' + std::to_string(d.Expect) + '\t' + d.Region + '\t' +
         d.Ctime.formatDateTime() + '\t' + d.Id + '\t' + d.Status + '\t' + d.Message + '\n';
  }
  return text::renderIdent(std::move(t));
}

}  // namespace klumo::commands
