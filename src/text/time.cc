/*
 * Converts between Unix seconds, calendar fields and text. A Time holds whole seconds plus a
 * nanosecond part that counts forward, with the offset kept apart; fields() adds the offset to get
 * the wall clock, and the format functions build on it.
 */
#include "text/time.h"

#include <date/date.h>
#include <fmt/format.h>

namespace klumo::text {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where / rounds toward zero: -1 over 86400 gives 0 - 1 = -1, so the second before
// 1970 belongs to the previous day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ".5", ".123456789" or nothing.
void appendFraction(std::string& out, int32_t nsec) {
  if (nsec == 0) return;
  // Padding to nine digits keeps the leading zeros: 5000000 becomes 005000000, then 005. The zero
  // check above guarantees a digit that stops the trimming.
  std::string digits = fmt::format("{:09d}", nsec);
  digits.erase(digits.find_last_not_of('0') + 1);
  out += '.';
  out += digits;
}

// "+08:00" (withColon) or "+0800"; seconds of an offset are not shown.
void appendOffset(std::string& out, int32_t offset, bool withColon) {
  int32_t minutes = offset / 60;
  out += minutes < 0 ? '-' : '+';
  // The sign is already written, so the divisions below work on a positive count: -19800 seconds
  // is -330 minutes and gives -05:30.
  if (minutes < 0) minutes = -minutes;
  out += fmt::format("{:02d}", minutes / 60);
  if (withColon) out += ':';
  out += fmt::format("{:02d}", minutes % 60);
}

}  // namespace

int64_t civilToUnix(int64_t year, int month, int day, int hour, int minute, int second) {
  // Let months beyond 1..12 carry into the year, then the rest into days.
  int64_t m0 = month - 1;
  // Month 14 of 2023 has m0 = 13, which becomes year 2024 and m0 = 1, February; month 0 becomes
  // December of the year before.
  year += floorDiv(m0, 12);
  m0 -= floorDiv(m0, 12) * 12;
  auto first = date::year(static_cast<int>(year)) / date::month(static_cast<unsigned>(m0 + 1)) / 1;
  // The day is added as a count from the first of the month, so April 31 comes out as May 1.
  int64_t days = date::sys_days(first).time_since_epoch().count() + (day - 1);
  return days * kSecondsPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

int daysIn(int month, int64_t year) {
  auto ymd =
      date::year(static_cast<int>(year)) / date::month(static_cast<unsigned>(month)) / date::last;
  return static_cast<int>(static_cast<unsigned>(ymd.day()));
}

Time Time::fromUnix(int64_t unixSeconds, int32_t nanos, int32_t offset, bool zulu) {
  Time t;
  // Nanoseconds outside one second carry into sec_: 0 s and -1 ns are stored as -1 s and 999999999
  // ns. Comparisons rely on this single form.
  t.sec_ = unixSeconds + floorDiv(nanos, 1000000000);
  t.nsec_ = static_cast<int32_t>(nanos - floorDiv(nanos, 1000000000) * 1000000000);
  t.offset_ = offset;
  t.zulu_ = zulu && offset == 0;
  return t;
}

Time Time::fromUnixNano(int64_t unixNanos) {
  int64_t sec = floorDiv(unixNanos, 1000000000);
  return fromUnix(sec, static_cast<int32_t>(unixNanos - sec * 1000000000));
}

Time Time::fromSys(std::chrono::system_clock::time_point tp) {
  return fromUnixNano(
      std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count());
}

int64_t Time::unixMilli() const { return sec_ * 1000 + nsec_ / 1000000; }

Time Time::withOffset(int32_t offset, bool zulu) const {
  Time t = *this;
  t.offset_ = offset;
  t.zulu_ = zulu && offset == 0;
  return t;
}

Time::Fields Time::fields() const {
  int64_t wall = sec_ + offset_;
  // Rounding down keeps secs within 0 to 86399 for wall times before 1970 too.
  int64_t days = floorDiv(wall, kSecondsPerDay);
  int64_t secs = wall - days * kSecondsPerDay;
  date::year_month_day ymd{date::sys_days{date::days{days}}};
  return {int{ymd.year()},
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(secs / 3600),
          static_cast<unsigned>(secs / 60 % 60),
          static_cast<unsigned>(secs % 60)};
}

std::string Time::formatDateTime() const {
  Fields f = fields();
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", f.year, f.month, f.day, f.hour,
                     f.minute, f.second);
}

std::string Time::formatRFC3339() const {
  Fields f = fields();
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", f.year, f.month, f.day,
                                f.hour, f.minute, f.second);
  appendFraction(out, nsec_);
  if (offset_ == 0) {
    out += 'Z';
  } else {
    appendOffset(out, offset_, true);
  }
  return out;
}

std::string Time::formatLong(const Zone& local) const {
  std::string out = formatDateTime();
  appendFraction(out, nsec_);
  out += ' ';
  appendOffset(out, offset_, false);
  out += ' ';
  if (zulu_) {
    out += "UTC";
    return out;
  }
  // Looked up at this instant, as a zone's offset can change over the year.
  Zone::Info info = local.lookup(sec_);
  if (info.offset == offset_) {
    out += info.abbrev;
  } else {
    appendOffset(out, offset_, false);
  }
  return out;
}

}  // namespace klumo::text
