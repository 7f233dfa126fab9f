#include "api/json_write.h"

#include <charconv>
#include <cmath>

namespace klumo::api {

void writeJson(text::JsonWriter& w, const text::Time& v) { w.string(v.formatRFC3339()); }

// Plain decimals for magnitudes from 1e-6 up to 1e21, the exponent form
// outside, with a negative exponent written with as few digits as it needs
// (1e-7, not 1e-07). JSON has no infinity or NaN; they are written as 0
// rather than producing a document nobody can read.
void writeJson(text::JsonWriter& w, double v) {
  if (!std::isfinite(v)) {
    w.raw("0");
    return;
  }
  char buf[64];
  double a = std::fabs(v);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, v,
                         exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  size_t n = s.size();
  if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  w.raw(s);
}

void writeJson(text::JsonWriter& w, const AnyJson& v) {
  if (v.raw.empty()) {
    w.null();
  } else {
    w.raw(v.raw);
  }
}

void writeJson(text::JsonWriter& w, const SamplePair& v) {
  w.beginArray();
  for (const AnyJson& e : v) writeJson(w, e);
  w.endArray();
}

}  // namespace klumo::api
