// Ctrl+C and termination for the long-running commands (push, pull): from
// the watcher's start, an interrupt or termination request no longer ends the
// process; the first one cancels the command context, so the Engine or
// controller call in progress fails and the command goes down its failure
// path (clean-up included). Later ones are swallowed. On POSIX systems these
// are SIGINT and SIGTERM; on Windows the console's control events.
#pragma once

#include <memory>
#include <thread>

#include "base/context.h"

namespace klumo::os {

class InterruptWatcher {
 public:
  // Installs the handling (once per process; it is never switched back) and
  // starts the background task that cancels `ctx`.
  explicit InterruptWatcher(Ctx ctx);
  // Stops the background task. Requests arriving afterwards are swallowed.
  ~InterruptWatcher();

  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The system's wake-up channel between the handler and the task.
  struct Channel;

 private:
  void watch();

  Ctx ctx_;
  std::unique_ptr<Channel> channel_;
  std::thread thread_;
};

}  // namespace klumo::os
