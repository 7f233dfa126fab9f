#include "text/visible_controls.h"

#include "text/utf8.h"

namespace klumo::text {

namespace {

// Characters that draw nothing yet change what a line shows: the
// bidirectional embeddings, overrides, isolates and marks reorder the text
// around them ("app\u202Egnp.exe" reads "appexe.png"), and the zero-width
// ones hide a difference between two names that look the same.
bool rewritesLine(char32_t r) {
  return r == 0x061C || (r >= 0x200B && r <= 0x200F) || (r >= 0x202A && r <= 0x202E) ||
         r == 0x2060 || (r >= 0x2066 && r <= 0x2069) || r == 0xFEFF;
}

char hexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// The character at the start of a non-empty s: its width in bytes, and in
// `control` its code when it is one to make visible (-1 otherwise). C1 is
// U+0080 to U+009F, in UTF-8 C2 80 to C2 9F; a byte of that range that
// starts no valid character counts as C1 too.
size_t characterAt(std::string_view s, int& control) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  control = -1;
  if (c < 0x80) {
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) control = c;
    return 1;
  }
  DecodedRune d = decodeRune(s);
  if ((d.rune >= 0x80 && d.rune <= 0x9F) || rewritesLine(d.rune)) {
    control = static_cast<int>(d.rune);
  } else if (invalidAt(d) && c <= 0x9F) {
    control = c;
  }
  return d.width;
}

}  // namespace

bool hasControls(std::string_view s) {
  while (!s.empty()) {
    int control = -1;
    s.remove_prefix(characterAt(s, control));
    if (control >= 0) return true;
  }
  return false;
}

std::string visibleControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    int control = -1;
    size_t width = characterAt(s, control);
    if (control < 0) {
      out.append(s.substr(0, width));
    } else if (control < 0x80) {
      out += '^';
      out += static_cast<char>(control ^ 0x40);  // ^@ to ^_, and DEL as ^?
    } else if (control <= 0x9F) {
      out += "^[";
      out += static_cast<char>(control - 0x40);
    } else {
      out += "<U+";
      for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigit(static_cast<unsigned>(control) >> shift);
      out += '>';
    }
    s.remove_prefix(width);
  }
  return out;
}

}  // namespace klumo::text
