/*
 * Reads timestamps from text into Time values, or reports where the reading failed. parseLayout
 * walks layout and value side by side: nextChunk splits off the literal text and the next element,
 * skip matches the literal, and a switch reads the element into Parsed, which is then checked
 * against the calendar and turned into an instant. parseRFC3339 tries a strict reader with fixed
 * positions first; it succeeds only through that one and uses parseLayout just to word the error.
 */
#include "text/time_parse.h"

#include <optional>

namespace klumo::text {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Quoting of values inside time errors: non-ASCII and control bytes as \xNN.
std::string timeQuote(std::string_view s) {
  std::string out = "\"";
  // Taken as unsigned so that bytes from 0x80 up compare as 128 to 255 and their high half stays a
  // valid index into kLowerHex.
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

bool isDigit(std::string_view s, std::size_t i) {
  // An index past the end counts as no digit, so callers can probe ahead without checking the
  // size.
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// One or two digits (exactly two when `fixed`).
bool getnum(std::string_view& s, bool fixed, int& out) {
  // A failure consumes nothing and leaves `out` as it was; the range checks in parseLayout depend
  // on that.
  if (!isDigit(s, 0)) return false;
  if (!isDigit(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// Nanoseconds of the fraction ".ddd" that spans the first `n` bytes of `s`;
// digits past the ninth are ignored.
int32_t fractionNanos(std::string_view s, std::size_t n) {
  // n counts the point too, so 10 means nine digits. For ".5", n is 2: ns becomes 5, and the
  // second loop multiplies by ten eight times to reach 500000000.
  if (n > 10) n = 10;
  int32_t ns = 0;
  for (std::size_t i = 1; i < n; ++i) ns = ns * 10 + (s[i] - '0');
  for (std::size_t i = n; i < 10; ++i) ns *= 10;
  return ns;
}

// Matches the literal `prefix`; a run of blanks in it matches any run of
// blanks in the value.
bool skip(std::string_view& value, std::string_view prefix) {
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      // A value that has run out still satisfies a blank in the layout; one with text left must
      // have a blank here.
      if (!value.empty() && value[0] != ' ') return false;
      while (!prefix.empty() && prefix[0] == ' ') prefix.remove_prefix(1);
      while (!value.empty() && value[0] == ' ') value.remove_prefix(1);
      continue;
    }
    if (value.empty() || value[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    value.remove_prefix(1);
  }
  return true;
}

enum class Elem { None, Year, Month, Day, Hour, Minute, Second, ColonTZ };

// All the texts are views into the layout, which must outlive the chunk.
struct Chunk {
  std::string_view prefix;
  Elem elem;
  std::string_view text;
  std::string_view suffix;
};

// The literal text up to the next layout element, that element, and the rest.
Chunk nextChunk(std::string_view layout) {
  struct Known {
    std::string_view text;
    Elem elem;
  };
  static constexpr Known kKnown[] = {
      {"2006", Elem::Year}, {"01", Elem::Month},  {"02", Elem::Day},         {"15", Elem::Hour},
      {"04", Elem::Minute}, {"05", Elem::Second}, {"Z07:00", Elem::ColonTZ},
  };
  for (std::size_t i = 0; i < layout.size(); ++i) {
    for (const Known& k : kKnown) {
      // The earliest position in the layout wins. substr shortens itself near the end, so an
      // element cut off there simply fails to match.
      if (layout.substr(i, k.text.size()) == k.text) {
        return {layout.substr(0, i), k.elem, k.text, layout.substr(i + k.text.size())};
      }
    }
  }
  return {layout, Elem::None, {}, {}};
}

struct Parsed {
  // A month or day still at -1 after parsing was not in the layout and becomes 1.
  int year = 0, month = -1, day = -1, hour = 0, minute = 0, second = 0;
  int32_t nsec = 0;
  bool zulu = false;
  // Stays empty when the value carried no offset; the caller's zone then decides.
  std::optional<int32_t> offset;
};

Error parseError(std::string_view layout, std::string_view value, std::string_view elem,
                 std::string_view rest, std::string message = {}) {
  return makeError<TimeParseError>(std::string(layout), std::string(value), std::string(elem),
                                   std::string(rest), std::move(message));
}

}  // namespace

std::string TimeParseError::text() const {
  // A message replaces the "cannot parse" wording altogether, so layout and elements are not shown
  // with it.
  if (!message_.empty()) return "parsing time " + timeQuote(value_) + message_;
  return "parsing time " + timeQuote(value_) + " as " + timeQuote(layout_) + ": cannot parse " +
         timeQuote(valueElem_) + " as " + timeQuote(layoutElem_);
}

Result<Time> parseLayout(std::string_view layout, std::string_view value, const Zone& zone) {
  const std::string_view fullLayout = layout, fullValue = value;
  Parsed p;
  for (;;) {
    Chunk c = nextChunk(layout);
    if (!skip(value, c.prefix)) return parseError(fullLayout, fullValue, c.prefix, value);
    if (c.elem == Elem::None) {
      if (!value.empty()) {
        return parseError(fullLayout, fullValue, "", value, ": extra text: " + timeQuote(value));
      }
      break;
    }
    layout = c.suffix;
    // The cases below advance value, so the text as it stood before the element is kept for the
    // error.
    const std::string_view hold = value;
    bool ok = true;
    const char* range = nullptr;
    switch (c.elem) {
      case Elem::Year:
        if (value.size() < 4) {
          ok = false;
          break;
        }
        for (std::size_t i = 0; i < 4; ++i) ok = ok && isDigit(value, i);
        if (ok) p.year = std::stoi(std::string(value.substr(0, 4)));
        value.remove_prefix(4);
        break;
      case Elem::Month:
        ok = getnum(value, true, p.month);
        // The test of ok matters here: an unreadable month leaves p.month at -1, which would
        // otherwise be reported as out of range.
        if (ok && (p.month <= 0 || p.month > 12)) range = "month";
        break;
      case Elem::Day: ok = getnum(value, true, p.day); break;
      case Elem::Hour:
        ok = getnum(value, false, p.hour);
        if (p.hour < 0 || p.hour >= 24) range = "hour";
        break;
      case Elem::Minute:
        ok = getnum(value, true, p.minute);
        if (p.minute < 0 || p.minute >= 60) range = "minute";
        break;
      case Elem::Second:
        ok = getnum(value, true, p.second);
        if (!ok) break;
        if (p.second >= 60) {
          range = "second";
          break;
        }
        // A fraction in the value that the layout does not spell out.
        if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && isDigit(value, 1)) {
          // The separator and its first digit are already checked, so counting goes on from the
          // third byte.
          std::size_t n = 2;
          while (isDigit(value, n)) ++n;
          p.nsec = fractionNanos(value, n);
          value.remove_prefix(n);
        }
        break;
      case Elem::ColonTZ: {
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          p.zulu = true;
          p.offset = 0;
          break;
        }
        // An offset takes exactly six bytes, a sign and hh:mm, with the colon at index 3.
        if (value.size() < 6 || value[3] != ':') {
          ok = false;
          break;
        }
        std::string_view hh = value.substr(1, 2), mm = value.substr(4, 2);
        const char sign = value[0];
        value.remove_prefix(6);
        int hr = 0, mn = 0;
        ok = getnum(hh, true, hr) && getnum(mm, true, mn);
        // Offsets of 24 hours or 60 minutes have been seen in the wild and
        // are read, not refused.
        if (hr > 24) range = "time zone offset hour";
        if (mn > 60) range = "time zone offset minute";
        // For "-03:30" this is (3 * 60 + 30) * 60 = 12600, negated below to -12600.
        int32_t off = (hr * 60 + mn) * 60;
        if (sign == '-') {
          off = -off;
        } else if (sign != '+') {
          ok = false;
        }
        p.offset = off;
        break;
      }
      case Elem::None: break;
    }
    // Tested before ok, so an element that was read but is out of bounds gets the more exact
    // message.
    if (range != nullptr) {
      return parseError(fullLayout, fullValue, c.text, value,
                        std::string(": ") + range + " out of range");
    }
    if (!ok) return parseError(fullLayout, fullValue, c.text, hold);
  }
  if (p.month < 0) p.month = 1;
  if (p.day < 0) p.day = 1;
  // Checked only now because the length of February needs the year, and a layout may put the day
  // before the month or year.
  if (p.day < 1 || p.day > daysIn(p.month, p.year)) {
    return parseError(fullLayout, fullValue, "", value, ": day out of range");
  }
  int64_t wall = civilToUnix(p.year, p.month, p.day, p.hour, p.minute, p.second);
  // The offset is east of UTC, so it is subtracted: 08:00 at +08:00 (28800 seconds) is midnight
  // UTC.
  if (p.offset) return Time::fromUnix(wall - *p.offset, p.nsec, *p.offset, p.zulu);
  int64_t sec = zone.fromWall(wall);
  // The offset in force is recovered as the difference between the wall clock and the instant the
  // zone gave for it.
  return Time::fromUnix(sec, p.nsec, static_cast<int32_t>(wall - sec), zone.isUTC());
}

namespace {

// The exact RFC 3339 grammar; nullopt when the text does not follow it.
std::optional<Time> parseRFC3339Exact(std::string_view s) {
  bool ok = true;
  // On failure this clears ok and returns min, so parsing can run on with usable numbers and one
  // test of ok covers several fields.
  auto num = [&](std::string_view digits, int min, int max) {
    int x = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        ok = false;
        return min;
      }
      x = x * 10 + (c - '0');
    }
    if (x < min || x > max) {
      ok = false;
      return min;
    }
    return x;
  };
  // At least 19 bytes are needed before the fixed positions up to index 18 may be read.
  if (s.size() < std::string_view("2006-01-02T15:04:05").size()) return std::nullopt;
  int year = num(s.substr(0, 4), 0, 9999);
  int month = num(s.substr(5, 2), 1, 12);
  // A bad month has come back as 1, so daysIn still gets a month in its range.
  int day = num(s.substr(8, 2), 1, daysIn(month, year));
  int hour = num(s.substr(11, 2), 0, 23);
  int minute = num(s.substr(14, 2), 0, 59);
  int second = num(s.substr(17, 2), 0, 59);
  if (!ok || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  s.remove_prefix(19);
  int32_t nsec = 0;
  if (s.size() >= 2 && s[0] == '.' && isDigit(s, 1)) {
    std::size_t n = 2;
    while (isDigit(s, n)) ++n;
    nsec = fractionNanos(s, n);
    s.remove_prefix(n);
  }
  int64_t wall = civilToUnix(year, month, day, hour, minute, second);
  if (s == "Z") return Time::fromUnix(wall, nsec);
  if (s.size() != 6) return std::nullopt;
  int hr = num(s.substr(1, 2), 0, 23);
  int mn = num(s.substr(4, 2), 0, 59);
  if (!ok || (s[0] != '+' && s[0] != '-') || s[3] != ':') return std::nullopt;
  int32_t off = (hr * 60 + mn) * 60 * (s[0] == '-' ? -1 : 1);
  // A numeric +00:00 is not marked as zulu, so formatLong does not name it UTC on that ground.
  return Time::fromUnix(wall - off, nsec, off, false);
}

// Needs at least two bytes, both digits, and checks neither.
int num2(std::string_view s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

}  // namespace

Result<Time> parseRFC3339(std::string_view value) {
  if (auto t = parseRFC3339Exact(value)) return *t;
  // Not exact RFC 3339: read it by the layout to report what is wrong, and
  // refuse what the lenient layout reading would let through.
  Result<Time> r = parseLayout(kRFC3339, value);
  if (!r.ok()) return r.err;
  const std::string layout(kRFC3339);
  // The layout reading accepts an hour of one digit, as in T1:04:05, which puts the colon at index
  // 12. This must come before the look at index 19, which such a value may be too short to have.
  if (value[12] == ':') return parseError(layout, value, "15", value.substr(11, 1));
  if (value[19] == ',') return parseError(layout, value, ".", ",");
  if (value.back() != 'Z') {
    // The last five bytes are hh:mm, and num2 reads the first two. An hour of 24 passes
    // parseLayout and is refused here.
    if (num2(value.substr(value.size() - 5)) >= 24) {
      return parseError(layout, value, "Z07:00", value.substr(value.size() - 6),
                        ": timezone hour out of range");
    }
    if (num2(value.substr(value.size() - 2)) >= 60) {
      return parseError(layout, value, "Z07:00", value.substr(value.size() - 6),
                        ": timezone minute out of range");
    }
  }
  return parseError(layout, value, layout, value);
}

}  // namespace klumo::text
