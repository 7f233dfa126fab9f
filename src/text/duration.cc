#include "text/duration.h"

#include <algorithm>

namespace klumo::text {

namespace {

// Appends ".ddd" for the lowest `prec` decimal digits of `v` (trailing zeros
// and a lone point dropped) and returns the integer part.
uint64_t fraction(std::string& rev, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) rev.push_back(static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) rev.push_back('.');
  return v;
}

void integer(std::string& rev, uint64_t v) {
  do {
    rev.push_back(static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
}

}  // namespace

std::string durationString(int64_t nanos) {
  // Built back to front, as the digits come out lowest first.
  std::string rev;
  const bool neg = nanos < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  if (u < 1000000000) {
    rev.push_back('s');
    int prec;
    if (u == 0) {
      return "0s";
    } else if (u < 1000) {
      prec = 0;
      rev.push_back('n');
    } else if (u < 1000000) {
      prec = 3;
      rev += "\xb5\xc2";  // µ, reversed with the rest
    } else {
      prec = 6;
      rev.push_back('m');
    }
    integer(rev, fraction(rev, u, prec));
  } else {
    rev.push_back('s');
    u = fraction(rev, u, 9);
    integer(rev, u % 60);
    u /= 60;
    if (u > 0) {
      rev.push_back('m');
      integer(rev, u % 60);
      u /= 60;
      if (u > 0) {
        rev.push_back('h');
        integer(rev, u);
      }
    }
  }
  if (neg) rev.push_back('-');
  std::reverse(rev.begin(), rev.end());
  return rev;
}

}  // namespace klumo::text
