// The per-user, per-tool folder that holds the tool's stored properties.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace klumo::store {

// Looks up an environment variable; an unset variable reads as empty.
// Injected so that tests (and in-process runs) choose the environment.
using Getenv = std::function<std::string(const std::string& name)>;

// The folder for `tool`, created with its parents (permission 0700):
// LOCALAPPDATA or else APPDATA, then /<tool>/conf; with neither, HOME (or
// else HOMEDRIVE joined with HOMEPATH), then /.<tool in lower case>, marked
// hidden. The path is returned also when creating it fails.
Result<std::string> GetAppDataDir(const Getenv& getenv, const std::string& tool);

// Marks path hidden where the file system has a hidden attribute; elsewhere
// the leading dot of the name hides it and only the path's existence is checked.
Error SetHiddenFile(const std::string& path);

}  // namespace klumo::store
