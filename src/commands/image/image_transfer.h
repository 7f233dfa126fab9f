// The common course of push and pull: the controller client, the command
// context with its interrupt watcher, the registry token for the image's
// short name, the Engine preflight; then the Engine's progress stream shown
// while the image moves.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/records.h"
#include "base/context.h"
#include "base/error.h"
#include "docker/engine_client.h"
#include "http/body.h"
#include "os/interrupt_watcher.h"
#include "shell/req_client.h"

namespace klumo::shell {
struct Session;
}  // namespace klumo::shell

namespace klumo::commands {

struct ImageTransfer {
  shell::ReqClient req;
  // Cancelled when the run function returns, or earlier by the watcher.
  std::shared_ptr<Context> ctx;
  std::unique_ptr<os::InterruptWatcher> watcher;
  api::ImageToken token;  // token.ImageName is the registry name to move
  std::shared_ptr<docker::EngineClient> engine;

  ImageTransfer() = default;
  ImageTransfer(ImageTransfer&&) = default;
  ~ImageTransfer();
};

// Runs the steps up to the Engine request for the image named by the one
// positional argument, with `scope` "push" or "pull"; `usage` is the usage
// message for a wrong number of arguments.
Result<std::unique_ptr<ImageTransfer>> startImageTransfer(shell::Session& s,
                                                          const std::vector<std::string>& args,
                                                          const std::string& scope,
                                                          const std::string& usage);

// The outcome of moving an image.
struct TransferOutcome {
  Error requestErr;  // the Engine refused the request or could not be reached
  Error streamErr;   // the progress stream reported an error, broke or was cancelled
  std::chrono::nanoseconds elapsed{0};
};

// Notes the time, sends the request that `start` makes, shows its progress
// stream on standard output until it ends, and measures the time taken.
TransferOutcome transferImage(shell::Session& s,
                              const std::function<Result<std::unique_ptr<http::Body>>()>& start);

}  // namespace klumo::commands
