// The running process as the system describes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace klumo::os {

uint32_t processId();

// The path of the running executable, or empty when it cannot be found.
std::string executablePath();

// Whether the desktop shell started this console program (it then has a
// console of its own that no shell shares). Never on POSIX systems.
bool startedFromDesktop();

// The broken-down local time of an instant, in the zone the system is set to.
std::tm localTime(std::time_t t);

}  // namespace klumo::os
