#include "store/app_data_dir.h"

#include <algorithm>
#include <cctype>

#include "os/files.h"

namespace klumo::store {

Result<std::string> GetAppDataDir(const Getenv& getenv, const std::string& tool) {
  std::string base = getenv("LOCALAPPDATA");
  if (base.empty()) base = getenv("APPDATA");
  if (!base.empty()) {
    std::string dir = base + "/" + tool + "/conf";
    return Result<std::string>(dir, os::mkdirAll(dir, 0700));
  }
  std::string home = getenv("HOME");
  if (home.empty()) home = getenv("HOMEDRIVE") + getenv("HOMEPATH");
  std::string lower = tool;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string dir = home + "/." + lower;
  Error err = os::mkdirAll(dir, 0700);
  (void)SetHiddenFile(dir);  // best effort: a folder that is not hidden still works
  return Result<std::string>(dir, err);
}

Error SetHiddenFile(const std::string& path) { return os::setHidden(path); }

}  // namespace klumo::store
