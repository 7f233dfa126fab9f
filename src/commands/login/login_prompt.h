// The two login prompts. Both answers come from the program's one buffered
// standard input, so that keys piped in on two lines are both read.
#pragma once

#include <string>

#include "base/error.h"

namespace klumo::shell {
struct Session;
}  // namespace klumo::shell

namespace klumo::commands {

// Prints "Access key: " and reads one line, line break included. An input
// that ends before a line break fails (evonCliError -1).
Result<std::string> usrFromCommandline(shell::Session& s);

// Prints "Secret key: " and reads the answer without echo (evonCliError -1
// when that fails).
Result<std::string> pwdFromCommandline(shell::Session& s);

}  // namespace klumo::commands
