// Letter case by the system's Unicode tables.
#pragma once

namespace klumo::os {

// The simple upper-case mapping of a Unicode code point (the code point
// itself when it has none or the system cannot say).
char32_t toUpperRune(char32_t r);

}  // namespace klumo::os
