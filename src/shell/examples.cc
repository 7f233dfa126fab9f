#include "shell/examples.h"

#include "shell/session.h"
#include "text/render.h"

namespace klumo::shell {

namespace {

// Replaces left to right; a replacement is never searched again, so a
// command name containing "klumoctl" is safe.
std::string replaceToolName(std::string_view source, const std::string& with) {
  static constexpr std::string_view kTool = "klumoctl";
  std::string out;
  size_t from = 0;
  for (size_t at; (at = source.find(kTool, from)) != std::string_view::npos;
       from = at + kTool.size()) {
    out.append(source.substr(from, at - from));
    out += with;
  }
  out.append(source.substr(from));
  return out;
}

}  // namespace

std::string exampleText(const Session& s, std::string_view source) {
  return replaceToolName(source, s.cmdName());
}

std::string indentedExample(const Session& s, std::string_view source) {
  return replaceToolName(source, "  " + s.cmdName());
}

std::string alignedExample(const Session& s, std::string_view source) {
  return indentedExample(s, text::renderIdent(text::trimSpace(source)));
}

}  // namespace klumo::shell
