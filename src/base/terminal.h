// What the tool asks of a terminal: whether a descriptor is one, and how
// wide it is. The only calls of the terminal's interface outside the
// password prompt.
#pragma once

#include <cstddef>

namespace klumo {

// True when fd is connected to a terminal.
bool isTerminal(int fd);

// The terminal's width in columns; 0 when fd is no terminal or the terminal
// does not tell.
size_t terminalWidth(int fd);

}  // namespace klumo
