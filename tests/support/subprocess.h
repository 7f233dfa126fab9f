// Runs a built program as a child process, as a user's shell would: given
// arguments, a whole environment and standard input; returns the exit status
// and everything it wrote on standard output and standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace klumo::testing {

struct ProcessResult {
  int status = -1;  // the exit status; 128 + N when killed by signal N
  std::string out;
  std::string err;
};

// argv[0] is the program's path. `env` replaces the environment entirely.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& stdinText = {});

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
