// Elapsed times as the tool reports them: "1h0m5s", "4.512s", "850.25ms".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace klumo::text {

// Hours, minutes and seconds, leading zero units left out and every unit
// after the first present one written (1m30s, 1h0m5s); seconds with up to
// nine decimals, trailing zeros dropped (4.512s). Below one second the unit
// is ms, µs (the micro sign) or ns, with a fraction (850.25ms, 1.5µs, 12ns).
// Zero is "0s"; a negative duration gets a leading minus.
std::string durationString(int64_t nanos);

inline std::string durationString(std::chrono::nanoseconds d) { return durationString(d.count()); }

}  // namespace klumo::text
