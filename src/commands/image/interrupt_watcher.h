// Ctrl+C and termination for the long-running commands (push, pull): from
// the watcher's start, SIGINT and SIGTERM no longer end the process; the
// first one cancels the command context, so the Engine or controller call in
// progress fails and the command goes down its failure path (clean-up
// included). Later signals are swallowed.
#pragma once

#include <thread>

#include "base/context.h"

namespace klumo::commands {

class InterruptWatcher {
 public:
  // Installs the signal handling (once per process; it is never switched
  // back) and starts the background task that cancels `ctx`.
  explicit InterruptWatcher(Ctx ctx);
  // Stops the background task. Signals arriving afterwards are swallowed.
  ~InterruptWatcher();

  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void watch();

  Ctx ctx_;
  int pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace klumo::commands
