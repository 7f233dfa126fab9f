// Private scratch folders and files for tests.
#pragma once

#include <string>

namespace klumo::testing {

// A fresh private folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "klumo-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes `text` to `path`, readable by the owner only.
void writePrivateFile(const std::string& path, const std::string& text);

}  // namespace klumo::testing
