// Reads a secret answer without echo. On a terminal the input is switched to
// raw mode for the read and always switched back; the answer is read byte by
// byte with line editing of our own, so that nothing of it appears on screen.
#pragma once

#include <string>

#include "base/byte_streams.h"
#include "base/error.h"
#include "shell/env.h"

namespace klumo::commands {

// Reads up to a carriage return or line feed. Backspace (8) and delete (127)
// drop the last character, NUL is skipped, Ctrl-C (3) aborts; more than 512
// keystrokes, the end of the input or a terminal that cannot be switched
// fail. On a terminal a line break is written to `out` after the answer.
// Bytes come from in.stream, so an answer piped after an earlier line of the
// same input is read from the same buffer.
Result<std::string> readPassword(const shell::InStream& in, Writer& out);

}  // namespace klumo::commands
