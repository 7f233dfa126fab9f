#include "shell/session.h"

namespace klumo::shell {

std::string Session::cmdName() const {
  if (env.args.size() <= 1) return "klumoctl";
  return env.args[0];
}

}  // namespace klumo::shell
