// UTF-8 decoding with the rules every text helper here shares: a byte that
// does not start a valid, shortest-form encoding of a scalar value decodes as
// U+FFFD with width 1, so invalid input is always consumed one byte at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace klumo::text {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;
  std::size_t width;  // bytes consumed, 1 to 4 (0 only for empty input)
};

// Decodes the rune at the start of `s`. Empty input gives {kRuneError, 0}.
DecodedRune decodeRune(std::string_view s);

// True when `s` starts with a byte that does not begin a valid encoding, that
// is, when decodeRune yields kRuneError with width 1.
inline bool invalidAt(const DecodedRune& d) { return d.rune == kRuneError && d.width == 1; }

// Appends the UTF-8 encoding of `r`; a surrogate or a value past kMaxRune is
// written as U+FFFD.
void appendRune(std::string& out, char32_t r);

// The number of runes in `s`, each invalid byte counting as one.
std::size_t runeCount(std::string_view s);

}  // namespace klumo::text
