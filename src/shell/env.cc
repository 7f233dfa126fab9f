#include "shell/env.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "base/terminal.h"
#include "store/store_key.h"

namespace klumo::commands {

std::string Env::getenv(const std::string& name) const {
  if (!lookupEnv) return std::string();
  return lookupEnv(name).value_or(std::string());
}

Env systemEnv(int argc, char** argv) {
  Env env;
  env.args.assign(argv, argv + argc);
  env.lookupEnv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
  env.in = {&std::cin, STDIN_FILENO, isTerminal(STDIN_FILENO)};
  env.out = {&std::cout, STDOUT_FILENO, isTerminal(STDOUT_FILENO)};
  env.err = {&std::cerr, STDERR_FILENO, isTerminal(STDERR_FILENO)};
  env.now = [] { return std::chrono::system_clock::now(); };
  env.storeKeyFile = shutil::keyFileFor(shutil::executablePath());
  return env;
}

}  // namespace klumo::commands
