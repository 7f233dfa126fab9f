// The standard streams as file descriptors (0, 1, 2 on every system).
#pragma once

#include <cstddef>
#include <string_view>

#include "base/byte_streams.h"
#include "base/error.h"

namespace klumo::os {

// Whether fd is an interactive terminal (a console on Windows).
bool isTerminal(int fd);

// The terminal's width in columns; 0 when fd is no terminal or the terminal
// does not tell.
size_t terminalWidth(int fd);

// Writes all of data to fd, resuming after short writes and interruptions.
// A console shows the UTF-8 text as text whatever its code page; anything
// else gets the bytes unchanged.
Error writeAll(int fd, std::string_view data);

// The streams of fds 0, 1 and 2 carrying the bytes unchanged: no line-end
// translation anywhere. Output goes to the descriptor at once, through
// writeAll; input is read through the C library's buffer of stdin.
Reader& standardIn();
Writer& standardOut();
Writer& standardErr();

}  // namespace klumo::os
