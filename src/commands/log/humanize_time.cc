#include "commands/log/humanize_time.h"

#include <string>

#include "text/time_parse.h"
#include "text/zone.h"

namespace klumo::commands {

Result<int64_t> humanizeTime(std::string_view value) {
  Result<text::Zone> zone = text::Zone::load("Asia/Shanghai");
  if (!zone.ok()) return zone.err;
  std::string padded = std::string(value) + "00000000000000";
  padded.resize(14);
  Result<text::Time> t = text::parseLayout("20060102150405", padded, zone.value);
  if (!t.ok()) return t.err;
  // From seconds, not nanoseconds: every year 0000-9999 stays representable.
  return t.value.unixMilli();
}

}  // namespace klumo::commands
