// What `log` prints: one line per found record, in one of four forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/found_logs.h"

namespace klumo::commands {

// The forms `--show` names (case-sensitive):
//   simple  the message alone
//   detail  timestamp=T type=Y instance_id=I message=M
//   json    the record as JSON
//   bunyan  the record re-coded in the bunyan layout, as JSON
enum class LogForm { Simple, Detail, Json, Bunyan };

// nullopt for any name but those four.
std::optional<LogForm> logFormOf(std::string_view show);

// The records in `form`, aligned and ending in one line break (one empty
// line for none): the command's whole output, printed in one write. A search
// may find a hundred thousand records, so lines that need no aligning (in
// the JSON forms, none does) are put in place as they are made; only from
// the first line with a tab on does the rest go through the aligner.
std::string logText(const std::vector<api::LogLine>& records, LogForm form);

}  // namespace klumo::commands
