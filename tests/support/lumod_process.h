// A lumod process for end-to-end tests: started on a free loopback port
// with a private state folder and users file, waited for until it listens,
// and stopped with SIGTERM (by its process id) when the test is done.
//
//   auto lumod = LumodProcess::start({.users = {{"AK1", "SK1"}}});
//   ASSERT_TRUE(lumod.ok()) << lumod.failure();
//   lumod.url();      // http://127.0.0.1:PORT
//   lumod.log();      // what it wrote on stderr: the access log
//   lumod.restart();  // the same state folder and port, a new process
#pragma once

#include <sys/types.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace klumo::testing {

struct LumodOptions {
  std::map<std::string, std::string> users;  // access key -> secret key
  std::vector<std::string> extraArgs;        // more lumod flags
  int64_t settleMs = 0;                      // instances run at once by default
};

class LumodProcess {
 public:
  static LumodProcess start(LumodOptions options);
  ~LumodProcess();
  LumodProcess(LumodProcess&&) noexcept;
  LumodProcess& operator=(LumodProcess&&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // http:// or https://, as lumod said it listens.
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  // What lumod wrote on stdout up to its "listening on" line.
  const std::string& startOutput() const { return startOutput_; }
  // The users file lumod reads (again on SIGHUP).
  const std::string& usersPath() const { return usersPath_; }
  // Sends `sig` and returns at once.
  void signal(int sig) const;
  const std::string& stateDir() const { return stateDir_; }
  // A folder for the test's own files, removed with the process object.
  const std::string& scratchDir() const { return dir_->path(); }
  std::string log() const;

  // Sends `sig` (SIGTERM unless told) and waits; the exit status (128 + N
  // when killed by N).
  int stop(int sig = SIGTERM);
  // Stops, then starts again on the same port with the same state.
  bool restart();

  // The path of the built lumod and klumoctl programs.
  static std::string lumodPath();
  static std::string klumoctlPath();

 private:
  LumodProcess() = default;
  bool launch(const std::string& listen);
  void stopLeftRouter() const;

  LumodOptions options_;
  std::unique_ptr<TempDir> dir_;
  std::string stateDir_, logPath_, usersPath_, failure_, startOutput_, scheme_ = "http";
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace klumo::testing
