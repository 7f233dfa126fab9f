// Quoting as the flag parser's and the commands' messages show values:
// a double-quoted text with backslash escapes, printable characters of any
// script kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace klumo::text {

// `s` in double quotes. Quote and backslash are escaped; \a \b \f \n \r \t \v
// use their short escapes; other non-printable characters become \xNN (below
// U+0080), \uNNNN or \UNNNNNNNN; each byte that is not valid UTF-8 becomes
// \xNN. Hex digits are lower case.
std::string quote(std::string_view s);

// One character in single quotes with the same escapes (a single quote is
// escaped, a double quote is not). A surrogate or a value past U+10FFFF is
// shown as U+FFFD. A caller showing a single byte passes the byte's value,
// so 0xE9 shows as 'é'.
std::string quoteRune(char32_t r);

// Whether `r` is shown as itself by quote(): letters, marks, numbers,
// punctuation, symbols and the ASCII space.
bool isPrint(char32_t r);

}  // namespace klumo::text
