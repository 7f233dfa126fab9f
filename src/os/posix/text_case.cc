#include "os/text_case.h"

#include <locale.h>
#include <wctype.h>

namespace klumo::os {

char32_t toUpperRune(char32_t r) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) return r;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(r), utf8));
}

}  // namespace klumo::os
