// What `log` prints: one line per found record, in one of four forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace klumo::commands {

// The records in the form `show` names, aligned and ending in one line break:
//   simple  the message alone
//   detail  timestamp=T type=Y instance_id=I message=M
//   json    the record as JSON
//   bunyan  the record re-coded in the bunyan layout, as JSON
// nullopt for any other form (the names are case-sensitive).
std::optional<std::string> logLines(const std::vector<api::Record>& records, std::string_view show);

}  // namespace klumo::commands
