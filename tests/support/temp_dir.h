// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace klumo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace klumo::testing
