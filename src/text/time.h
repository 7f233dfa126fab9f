// A point in time as the controller's records carry it: the instant, to the
// nanosecond, together with the UTC offset its text was written in, so views
// can show the wall clock the controller meant without converting it.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "text/zone.h"

namespace klumo::text {

class Time {
 public:
  // The zero time, 0001-01-01 00:00:00 UTC: what an absent timestamp holds.
  Time() = default;

  // The instant `unixSeconds` + `nanos` (0 to 999999999) seen at `offset`
  // seconds east of UTC. `zulu` marks a zero offset that stands for UTC
  // itself (written "Z") rather than a numeric "+00:00".
  static Time fromUnix(int64_t unixSeconds, int32_t nanos = 0, int32_t offset = 0,
                       bool zulu = true);
  static Time fromUnixNano(int64_t unixNanos);
  static Time fromSys(std::chrono::system_clock::time_point tp);

  bool isZero() const { return sec_ == kZeroUnixSeconds && nsec_ == 0; }
  int64_t unixSeconds() const { return sec_; }
  int32_t nanosecond() const { return nsec_; }
  int64_t unixNano() const { return sec_ * 1000000000 + nsec_; }
  // Milliseconds since 1970, rounded toward the earlier instant.
  int64_t unixMilli() const;
  int32_t offset() const { return offset_; }
  bool zulu() const { return zulu_; }

  // The same instant seen at another offset.
  Time withOffset(int32_t offset, bool zulu = false) const;

  // Instants, whatever offsets they were written in.
  bool before(const Time& o) const { return instantCompare(o) < 0; }
  bool after(const Time& o) const { return instantCompare(o) > 0; }
  bool equal(const Time& o) const { return instantCompare(o) == 0; }
  // Same instant, offset and form of the offset.
  bool operator==(const Time&) const = default;

  // RFC 3339 with the fraction of a second when it is not zero (trailing
  // zeros dropped), "Z" for a zero offset: 2016-10-17T08:00:00.5+08:00.
  std::string formatRFC3339() const;

  // "2006-01-02 15:04:05": the wall clock at the time's own offset.
  std::string formatDateTime() const;

  // The full form "2006-01-02 15:04:05.999999999 -0700 MST": fraction only
  // when not zero, then the offset, then the zone abbreviation. A "Z" time
  // shows "+0000 UTC"; an offset that `local` has at that instant shows
  // local's abbreviation; any other offset is repeated in its place.
  std::string formatLong(const Zone& local) const;

  // The wall clock's fields at the time's own offset.
  struct Fields {
    int64_t year;
    unsigned month, day, hour, minute, second;
  };
  Fields fields() const;

 private:
  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  int instantCompare(const Time& o) const {
    if (sec_ != o.sec_) return sec_ < o.sec_ ? -1 : 1;
    if (nsec_ != o.nsec_) return nsec_ < o.nsec_ ? -1 : 1;
    return 0;
  }

  int64_t sec_ = kZeroUnixSeconds;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
  bool zulu_ = true;
};

// Seconds since 1970-01-01 of a proleptic Gregorian date and time read as UTC.
// Fields out of range carry into the next larger one.
int64_t civilToUnix(int64_t year, int month, int day, int hour, int minute, int second);

// Days in `month` (1 to 12) of `year`.
int daysIn(int month, int64_t year);

}  // namespace klumo::text
