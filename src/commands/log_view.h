// What `log` prints: one line per found record, in one of four forms.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "api/records.h"

namespace klumo::commands {

// The forms `--show` names (case-sensitive):
//   simple  the message alone
//   detail  timestamp=T type=Y instance_id=I message=M
//   json    the record as JSON
//   bunyan  the record re-coded in the bunyan layout, as JSON
enum class LogForm { Simple, Detail, Json, Bunyan };

// nullopt for any name but those four.
std::optional<LogForm> logFormOf(std::string_view show);

// Writes the records in `form`, aligned and ending in one line break (one
// empty line for none), through `write` in pieces of some tens of KiB. A
// search may find a hundred thousand records: lines that need no aligning
// (in the JSON forms, none does) go out as they are made, so the whole text
// is held only from the first line with a tab on.
void writeLogLines(const std::vector<api::Record>& records, LogForm form,
                   const std::function<void(std::string_view)>& write);

}  // namespace klumo::commands
