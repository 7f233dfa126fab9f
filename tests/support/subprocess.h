// Runs a built program of this project as a separate process, for the tests
// that need what only a real process has: signals, the real entry, the
// environment exactly as given.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace klumo::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal when killed by one
  std::string out;
  std::string err;
};

class Subprocess {
 public:
  // Starts `argv` (argv[0] is the program's path) with exactly `env` as its
  // environment, standard input from /dev/null, output captured.
  Subprocess(std::vector<std::string> argv, std::map<std::string, std::string> env);
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends `sig` to the process.
  void signal(int sig) const;
  // Waits until the captured standard output holds `text`, or `limit` has
  // passed, or the process has ended; true when the text is there.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // Waits for the end (killing the process after `limit`) and returns what
  // it wrote.
  ProcessResult wait(std::chrono::milliseconds limit = std::chrono::seconds(120));

 private:
  // Reads what is available within `ms`; false once both streams are closed.
  bool pump(int ms);

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  ProcessResult result_;
  bool waited_ = false;
};

// Runs to the end and returns the result.
ProcessResult runProcess(std::vector<std::string> argv, std::map<std::string, std::string> env,
                         std::chrono::milliseconds limit = std::chrono::seconds(120));

// The same with standard output and standard error each on a pseudo-terminal
// of its own in raw mode, as a program run by a user in a terminal has them.
ProcessResult runOnTerminals(std::vector<std::string> argv,
                             const std::map<std::string, std::string>& env,
                             std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace klumo::testing
