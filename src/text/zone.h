// Time-zone rules: UTC, a zone of the system's tz database, or the process's
// local zone. Kept apart from Time, which stores only the UTC offset a time
// was written with; the rules are needed only where a wall clock must be
// turned into an instant or a zone abbreviation must be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace date {
class time_zone;
}

namespace klumo::text {

class Zone {
 public:
  // What the zone says about one instant.
  struct Info {
    int32_t offset = 0;  // seconds east of UTC
    std::string abbrev;  // "UTC", "CST", ...
    int64_t begin = 0;   // the Unix seconds range [begin, end) in which this holds
    int64_t end = 0;
  };

  // UTC (the default).
  Zone() = default;

  // The named zone of the tz database ("Asia/Shanghai"); fails with
  // "unknown time zone NAME" when it cannot be loaded.
  static Result<Zone> load(std::string_view name);

  // The local zone chosen by a TZ value the way programs commonly do: unset
  // means the system's /etc/localtime; empty or "UTC" means UTC; a leading
  // ':' is ignored; a name that cannot be loaded falls back to UTC.
  static Zone fromTZ(const std::optional<std::string>& tz);

  Info lookup(int64_t unixSeconds) const;

  // The instant of a wall clock in this zone, the wall clock given as
  // seconds since 1970-01-01 00:00:00 as if it were UTC. A wall clock that
  // a transition skips or repeats resolves the way the common normalising
  // date constructors do: the offset in force at the wall clock read as UTC
  // is tried first, its neighbour when that misses.
  int64_t fromWall(int64_t wallSeconds) const;

  bool isUTC() const { return tz_ == nullptr; }

 private:
  explicit Zone(const date::time_zone* tz) : tz_(tz) {}
  const date::time_zone* tz_ = nullptr;  // nullptr is UTC
};

}  // namespace klumo::text
