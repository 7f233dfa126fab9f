#include "shell/env.h"

#include "os/environment.h"
#include "os/process.h"
#include "os/stdio.h"
#include "store/store_key.h"

namespace klumo::shell {

std::string Env::getenv(const std::string& name) const {
  if (!lookupEnv) return std::string();
  return lookupEnv(name).value_or(std::string());
}

Env systemEnv(int argc, char** argv) {
  Env env;
  env.args = os::commandLine(argc, argv);
  env.lookupEnv = [](const std::string& name) { return os::getenv(name); };
  env.in = {&os::standardIn(), 0, os::isTerminal(0)};
  env.out = {&os::standardOut(), 1, os::isTerminal(1)};
  env.err = {&os::standardErr(), 2, os::isTerminal(2)};
  env.now = [] { return std::chrono::system_clock::now(); };
  env.storeKeyFile = store::keyFileFor(os::executablePath());
  env.startedFromDesktop = os::startedFromDesktop();
  return env;
}

}  // namespace klumo::shell
