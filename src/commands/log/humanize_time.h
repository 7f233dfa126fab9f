// The time window of a log search, typed as a compact wall clock of the
// platform's home zone.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace klumo::commands {

// Unix milliseconds of `value` read as "YYYYMMDDhhmmss" in Asia/Shanghai:
// shorter values are padded with zeros on the right, bytes past the
// fourteenth are ignored. An invalid date or time is the time parse error
// naming the fourteen-character text; zone rules that cannot be loaded are
// an error too.
Result<int64_t> humanizeTime(std::string_view value);

}  // namespace klumo::commands
