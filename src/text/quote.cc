/*
 * Builds quoted, backslash-escaped text from a string or a single code point. The string form
 * decodes its input one rune at a time, and both forms pass the rune to appendEscaped, which
 * settles on the quote character and backslash first, then printable runes, then short escapes,
 * then hex.
 */
#include "text/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/utf8.h"

namespace klumo::text {

namespace {

struct Range {
  uint32_t first, last;
};

constexpr Range kPrintable[] = {
#include "text/printable_table.inc"
};

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t v, int digits) {
  // Starts at the highest digit so leading zeros are kept: 0xAD with four digits gives 00ad.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(v >> shift) & 0xF]);
}

void appendEscaped(std::string& out, char32_t r, char quoteChar) {
  // Tested before isPrint, since both characters are printable and would otherwise go out bare and
  // end or distort the quoted text.
  if (r == static_cast<char32_t>(quoteChar) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    appendHex(out, r, 2);
  } else if (r < 0x10000) {
    out += "\\u";
    appendHex(out, r, 4);
  } else {
    out += "\\U";
    appendHex(out, r, 8);
  }
}

}  // namespace

bool isPrint(char32_t r) {
  if (r <= 0xFF) {
    if (r >= 0x20 && r <= 0x7E) return true;
    // Latin-1 above the controls is printable except the soft hyphen.
    return r >= 0xA1 && r != 0xAD;
  }
  // Finds the first range that starts past r, so only the one before it can hold r. This needs the
  // table sorted in ascending order without overlaps.
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), r,
                             [](char32_t v, const Range& g) { return v < g.first; });
  if (it == std::begin(kPrintable)) return false;
  --it;
  return r <= it->last;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    DecodedRune d = decodeRune(s);
    if (invalidAt(d)) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      appendEscaped(out, d.rune, '"');
    }
    s.remove_prefix(d.width);
  }
  out.push_back('"');
  return out;
}

std::string quoteRune(char32_t r) {
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  std::string out = "'";
  appendEscaped(out, r, '\'');
  out.push_back('\'');
  return out;
}

}  // namespace klumo::text
