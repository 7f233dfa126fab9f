/*
 * Compiles a pattern on each call and matches it against a whole text.
 */
#include "image_fixture.h"

#include <regex>

namespace klumo::testing {

bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

}  // namespace klumo::testing
