// What the process was started with: its arguments and its environment, as
// UTF-8 text on every system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klumo::os {

// The full argument vector, argv[0] included, exactly as the system passed it.
std::vector<std::string> commandLine(int argc, char** argv);

// The variable's value; nullopt when it is not set at all.
std::optional<std::string> getenv(const std::string& name);

}  // namespace klumo::os
