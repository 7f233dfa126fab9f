// Whole-file reads and writes.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace klumo::osl {

// The whole content of the file at path. A path that names a folder fails
// with "read <path>: is a directory".
Result<std::string> readFile(const std::string& path);

// The whole content of the regular file at path (a link to one is followed),
// at most maxBytes long. Anything else fails at once without waiting or
// reading on: a folder ("is a directory"), a device or FIFO ("not a regular
// file"), a longer file ("file too large").
Result<std::string> readRegularFile(const std::string& path, size_t maxBytes);

// Replaces the file at path with data, with permission `mode`, so that a
// reader sees either the old content or the new one, never a part: the data
// goes to a fresh file in the same folder, is flushed to disk and renamed over
// the old file. Concurrent writers each rename a whole file; the last wins.
// Temporary files that earlier writers left behind are removed first.
Error writeFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// Creates path and its missing parents with permission `mode`, like mkdir -p.
// An existing folder is success; an existing file is "mkdir <path>: not a directory".
Error mkdirAll(const std::string& path, mode_t mode);

// Removes the temporary files that writers of path killed before their rename
// left behind; those of writers still at work stay.
void removeStaleTemps(const std::string& path);

// Deletes the file at path; an absent file is a failure naming the path.
Error removeFile(const std::string& path);

}  // namespace klumo::osl
