#include "text/zone.h"

#include <date/tz.h>

#include <chrono>
#include <limits>

#include "os/time_zones.h"

namespace klumo::text {

namespace {

constexpr std::string_view kZoneinfoDir = "/usr/share/zoneinfo/";

const date::time_zone* locate(std::string_view name) {
  os::prepareTimeZones();
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

Result<Zone> Zone::load(std::string_view name) {
  if (name.empty() || name == "UTC") return Zone();
  const date::time_zone* tz = locate(name);
  if (tz == nullptr) return newError("unknown time zone " + std::string(name));
  return Zone(tz);
}

Zone Zone::fromTZ(const std::optional<std::string>& tz) {
  if (!tz) {
    os::prepareTimeZones();
    try {
      return Zone(date::current_zone());
    } catch (const std::exception&) {
      return Zone();
    }
  }
  std::string_view name = *tz;
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  if (name.starts_with(kZoneinfoDir)) name.remove_prefix(kZoneinfoDir.size());
  if (name.empty() || name == "UTC") return Zone();
  const date::time_zone* found = locate(name);
  return found ? Zone(found) : Zone();
}

Zone::Info Zone::lookup(int64_t unixSeconds) const {
  if (tz_ == nullptr) {
    return {0, "UTC", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
  date::sys_info i = tz_->get_info(date::sys_seconds{std::chrono::seconds{unixSeconds}});
  return {static_cast<int32_t>(i.offset.count()), i.abbrev, i.begin.time_since_epoch().count(),
          i.end.time_since_epoch().count()};
}

int64_t Zone::fromWall(int64_t wallSeconds) const {
  // Guess with the offset in force at the wall clock read as UTC; when the
  // instant this yields lies outside that offset's range, the neighbouring
  // offset is the right one.
  Info guess = lookup(wallSeconds);
  if (guess.offset == 0) return wallSeconds;
  int64_t utc = wallSeconds - guess.offset;
  if (utc < guess.begin || utc >= guess.end) return wallSeconds - lookup(utc).offset;
  return utc;
}

}  // namespace klumo::text
