// Runs klumoctl in-process with a made-up world and captures what it wrote.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/env.h"

namespace klumo::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct CliRun {
  // Not an aggregate, so that runCli({"word"}) means the word list.
  CliRun() = default;

  std::string argv0 = "klumoctl";
  std::vector<std::string> args;           // the words after argv[0]
  std::map<std::string, std::string> env;  // the whole environment
  std::string stdinText;
  bool stdinIsTerminal = false;
  bool stdoutIsTerminal = false;
  // Last changes to the Env before the run (a controller client hook, a
  // fixed clock, ...).
  std::function<void(shell::Env&)> customize;
};

CliResult runCli(const CliRun& run);

// The common case: `klumoctl <args...>` with the given environment and stdin.
CliResult runCli(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                 std::string stdinText = {});

// The error text without the "YYYY/MM/DD HH:MM:SS " prefix that the entry
// writes before it; a text without that prefix comes back unchanged, so an
// assertion on the result fails visibly.
std::string withoutDatePrefix(const std::string& err);

}  // namespace klumo::testing
