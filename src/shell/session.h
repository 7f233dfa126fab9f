// The state of one run of the program, built afresh by every run(Env&):
// the injected world, the output logger and the root's flag storage. Every
// command's start-up step and run function gets it.
#pragma once

#include <string>

#include "shell/env.h"
#include "shell/logger.h"

namespace klumo::shell {

// Flag storage of the root; `local` and `hostsConfigFile` choose the
// controller endpoint.
struct rootArgs {
  bool showVersion = false;
  bool local = false;
  std::string hostsConfigFile;
};

struct Session {
  explicit Session(Env& e) : env(e), logger(e.out.stream, e.out.isTerminal) {}

  Env& env;
  Logger logger;
  rootArgs root;

  // The tool's name in usage lines and messages: "klumoctl" when the program
  // got no arguments, otherwise argv[0] exactly as the system passed it.
  std::string cmdName() const;
};

}  // namespace klumo::shell
