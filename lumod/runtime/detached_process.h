// A helper program that lumod starts in a session of its own, so that it
// outlives a lumod that is killed (the router goes on answering while lumod
// restarts, and the next lumod takes it up again), and no signal meant for
// lumod's terminal reaches it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"

namespace lumod::runtime {

class DetachedProcess {
 public:
  // Runs argv[0] (looked up in PATH when it has no slash) with the
  // environment `env` (KEY=VALUE) alone, stdin from /dev/null, stdout and
  // stderr appended to `logPath`, and no other file of lumod's open.
  static klumo::Result<DetachedProcess> spawn(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& env,
                                              const std::string& logPath);
  // A process some earlier lumod started, known by its id.
  static DetachedProcess adopt(pid_t pid) { return DetachedProcess(pid, false); }
  DetachedProcess() = default;

  pid_t pid() const { return pid_; }
  // Whether it still runs; the exit of a child of ours is collected here.
  bool running();
  // Waits up to `grace` for it to end, then kills it (unless `kill` is false).
  void awaitEnd(std::chrono::milliseconds grace, bool kill = true);
  // How it ended, once running() said false: "exit status N" or "signal N".
  const std::string& end() const { return end_; }

 private:
  DetachedProcess(pid_t pid, bool child) : pid_(pid), child_(child) {}
  pid_t pid_ = -1;
  bool child_ = false;  // ours to collect with waitpid
  std::string end_;
};

}  // namespace lumod::runtime
