// Reading time texts: RFC 3339 as the controller's records carry it, and
// reading by a reference layout ("2006-01-02T15:04:05Z07:00",
// "20060102150405") with the error texts users see when a value does not fit.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "text/time.h"
#include "text/zone.h"

namespace klumo::text {

inline constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";

// Why a time text was refused. Its text is
//   parsing time "VALUE" as "LAYOUT": cannot parse "REST" as "ELEMENT"
// or, when `message` is set (a value out of range, extra text),
//   parsing time "VALUE"MESSAGE
class TimeParseError : public ErrorBase {
 public:
  TimeParseError(std::string layout, std::string value, std::string layoutElem,
                 std::string valueElem, std::string message)
      : layout_(std::move(layout)),
        value_(std::move(value)),
        layoutElem_(std::move(layoutElem)),
        valueElem_(std::move(valueElem)),
        message_(std::move(message)) {}
  std::string text() const override;

 private:
  std::string layout_, value_, layoutElem_, valueElem_, message_;
};

// Reads `value` by `layout`, written as the reference time
// Mon Jan 2 15:04:05 MST 2006 would be. Layout elements understood: 2006,
// 01, 02, 15, 04, 05 (with an optional ".digits" or ",digits" fraction in the
// value after it) and Z07:00; everything else is literal text that must
// match. A value with no offset is a wall clock in `zone`. Numbers are read
// as leniently as such layouts have always been read (the hour may have one
// digit, an offset hour may be 24).
Result<Time> parseLayout(std::string_view layout, std::string_view value,
                         const Zone& zone = Zone());

// Reads an RFC 3339 date-time: "2016-10-17T08:00:00Z", with an optional
// fraction of a second (digits past the ninth are ignored) and "Z" or a
// "+hh:mm"/"-hh:mm" offset, which the result keeps. Two-digit hours, a period
// before the fraction, and offsets within -23:59..+23:59 are required.
Result<Time> parseRFC3339(std::string_view value);

}  // namespace klumo::text
