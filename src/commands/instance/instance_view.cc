#include "commands/instance/instance_view.h"

#include <utility>

#include "text/render.h"

namespace klumo::commands {

std::string instanceTable(const std::vector<api::EvonsInstancesListRet>& groups,
                          const text::Zone& local) {
  std::string t;
  for (const api::EvonsInstancesListRet& g : groups) {
    t += "ID\tCtime\tStatus\tRegion\tVerstr\n";
    for (const api::EvonsInstance& i : g.Instances) {
      t += i.ID + '\t' + i.Ctime.formatLong(local) + '\t' + i.Status + '\t' + g.Region + '\t' +
           g.Verstr + '\n';
    }
    t += '\n';
  }
  return text::renderIdent(std::move(t));
}

}  // namespace klumo::commands
