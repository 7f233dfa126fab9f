#include "text/render.h"

#include <utility>

#include "text/tabwriter.h"

namespace klumo::text {

namespace {

std::string endLine(std::string out) {
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  return out;
}

}  // namespace

std::string renderIdent(std::string_view expanded) { return endLine(alignColumns(expanded)); }

std::string renderIdent(std::string&& expanded) {
  for (char c : expanded) {
    if (c == '\t' || c == '\v' || c == '\f') return renderIdent(std::string_view(expanded));
  }
  return endLine(std::move(expanded));
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace klumo::text
