// What `instance` prints: one table per group of instances.
#pragma once

#include <string>
#include <vector>

#include "api/records.h"
#include "text/zone.h"

namespace klumo::commands {

// For each group, in order: the header "ID Ctime Status Region Verstr", a row
// per instance with its creation time in the long form (`local` names the
// zone whose abbreviation an offset of its own gets), and an empty line that
// ends the group's columns. No group at all gives one empty line.
std::string instanceTable(const std::vector<api::EvonsInstancesListRet>& groups,
                          const text::Zone& local);

}  // namespace klumo::commands
