// The directory named by --mkconfig or --config, and the one spec file in
// it. The directory is resolved the way entering it would be, without
// changing the process's working directory, so that commands can run side
// by side in one process (the tests do) and nothing else is disturbed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::releasespec {

// The absolute, symlink-free path of `dir`, or the error of entering it:
// "chdir <dir>: no such file or directory", "... not a directory",
// "... permission denied".
Result<std::string> enterSpecDir(const std::string& dir);

// `dir` joined to the spec file name by the path separator.
std::string specPath(const std::string& dir);

// The whole spec file in `dir`, at most `limit` bytes: a longer file fails
// without being read further. File-system failures are os::PathError, so a
// caller can tell a missing file (errnum ENOENT) from the others.
Result<std::string> readSpecFile(const std::string& dir, std::size_t limit);

// True when err says that the spec file does not exist.
bool isSpecFileMissing(const Error& err);

// Writes `content` as the spec file in `dir`: created with mode 0600 when
// missing, truncated and overwritten when present.
Error writeSpecFile(const std::string& dir, std::string_view content);

}  // namespace klumo::releasespec
