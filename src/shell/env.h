// The program's world, injected: everything klumoctl reads from or writes
// to the outside passes through an Env, so that tests can run the whole
// program in-process (run_cli) and main() only builds the real one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_streams.h"

namespace klumo::http {
class Transport;
}  // namespace klumo::http

namespace klumo::shell {

struct InStream {
  Reader* stream = nullptr;
  int fd = -1;              // -1 when the stream has no file descriptor
  bool isTerminal = false;  // a terminal: prompts may switch it to raw mode
};

struct OutStream {
  Writer* stream = nullptr;
  int fd = -1;
  bool isTerminal = false;
};

struct Env {
  // The full argument vector as the system passed it; args[0] is the path by
  // which the program was invoked (it names the tool in help and messages).
  std::vector<std::string> args;

  // Environment lookup: nullopt when the variable is not set at all.
  std::function<std::optional<std::string>(const std::string& name)> lookupEnv;

  InStream in;
  OutStream out;
  OutStream err;

  // The wall clock; the error line's date prefix is this instant in the
  // process's local time zone.
  std::function<std::chrono::system_clock::time_point()> now;

  // Makes the transport under the controller client's signer, once per
  // command. Empty means the platform's; tests swap in their own.
  std::function<std::shared_ptr<http::Transport>()> newTransport;

  // The installation's credential store key file (used when the environment
  // does not set KLUMOCTL_STORE_KEY); systemEnv finds it beside the
  // executable. Empty: the installation has none.
  std::string storeKeyFile;

  // Started by the desktop shell rather than from a console (Windows only):
  // the program then only says where to run it.
  bool startedFromDesktop = false;
  // Waits that long; empty means the real clock. Tests make it instant.
  std::function<void(std::chrono::milliseconds)> sleep;
  // How long the Engine may take to answer a version query or an image
  // list before the command reads it as a silent daemon.
  std::chrono::milliseconds engineQueryLimit{5000};

  // The variable's value, or "" when it is unset.
  std::string getenv(const std::string& name) const;
};

// The real world of this process: argv, the process environment, the
// standard streams (fds 0, 1, 2) and the system clock.
Env systemEnv(int argc, char** argv);

}  // namespace klumo::shell
