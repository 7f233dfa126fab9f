// Files as the tool uses them, the same on every system: whole-file reads and
// writes, folders made with their parents, the hidden mark. Paths are UTF-8
// text; failures are PathError values naming the operation and the path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::os {

// Permission bits in the POSIX sense (0600, 0700). Where the system has no
// such bits the file is private to its owner by the folder it lives in.
using Perms = unsigned;

// The characters that separate the folders of a path on this system, the
// one the system writes first: "/", or a backslash and "/" on Windows.
std::string_view pathSeparators();

// dir and name joined by the system's separator, as the system writes a
// path (C:\app\lumo.yaml on Windows); a dir that ends with a separator
// already (C:\ or /) gets none more.
inline std::string joinPath(std::string dir, std::string_view name) {
  if (!dir.empty() && pathSeparators().find(dir.back()) == std::string_view::npos) {
    dir += pathSeparators().front();
  }
  return dir.append(name);
}

// The whole content of the file at path. A path that names a folder fails
// with "read <path>: is a directory".
Result<std::string> readFile(const std::string& path);

// Replaces the file at path with data, with permission `perms`, so that a
// reader sees either the old content or the new one, never a part: the data
// goes to a fresh file in the same folder, is flushed to disk and renamed over
// the old file. Concurrent writers each rename a whole file; the last wins.
// Temporary files that earlier writers left behind are removed first.
Error writeFileAtomic(const std::string& path, std::string_view data, Perms perms);

// Creates path and its missing parents with permission `perms`, like mkdir -p.
// An existing folder is success; an existing file is "mkdir <path>: not a directory".
Error mkdirAll(const std::string& path, Perms perms);

// Removes the temporary files that writers of path killed before their rename
// left behind; those of writers still at work stay.
void removeStaleTemps(const std::string& path);

// Deletes the file at path; an absent file is a failure naming the path.
Error removeFile(const std::string& path);

// Marks path hidden where the file system has such a mark (on other systems a
// leading dot hides it and only the path's existence is checked). A path that
// cannot be examined is a failure.
Error setHidden(const std::string& path);

// The absolute form of a folder that can be entered: a missing path, a file
// or a folder without search permission fails as "chdir <dir>: <reason>".
Result<std::string> absoluteDir(const std::string& dir);

// Reads a regular file of at most `limit` bytes without ever blocking on what
// stands in its place (a FIFO). Failures name `label` rather than the path:
// "open <label>: ...", "read <label>: is a directory", "read <label>: not a
// regular file"; more than `limit` bytes is a TooLargeError ("read <label>:
// file too large"). A link to a regular file is followed.
Result<std::string> readRegularFile(const std::string& path, const std::string& label,
                                    uint64_t limit);

// readRegularFile with failures naming the path itself.
inline Result<std::string> readRegularFile(const std::string& path, uint64_t limit) {
  return readRegularFile(path, path, limit);
}

// Creates or truncates path (permission `perms` when created) and writes
// data; failures name `label` as readRegularFile does.
Error writeFileTruncating(const std::string& path, const std::string& label, std::string_view data,
                          Perms perms);

}  // namespace klumo::os
