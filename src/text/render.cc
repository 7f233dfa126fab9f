#include "text/render.h"

#include "text/tabwriter.h"

namespace klumo::text {

std::string renderIdent(std::string_view expanded) {
  std::string out = alignColumns(expanded);
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  return out;
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace klumo::text
