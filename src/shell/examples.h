// Example texts of the help. They are written with the tool name klumoctl,
// which start-up replaces by the name the program was invoked by.
#pragma once

#include <string>
#include <string_view>

namespace klumo::shell {

struct Session;

// Every "klumoctl" replaced by the command name.
std::string exampleText(const Session& s, std::string_view source);

// Every "klumoctl" replaced by two blanks and the command name, so that the
// lines come out indented.
std::string indentedExample(const Session& s, std::string_view source);

// The lines aligned into columns at their tabs and ended by one line break,
// then indented as indentedExample does. Alignment comes first, so the
// columns do not move with the length of the command name.
std::string alignedExample(const Session& s, std::string_view source);

}  // namespace klumo::shell
