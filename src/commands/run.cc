#include <ostream>

#include "commands/env.h"

namespace klumo::commands {

// Provisional entry until the command tree lands: fails loudly.
int run(Env& env) {
  *env.err.stream << "the command tree is not built yet\n";
  return 1;
}

}  // namespace klumo::commands
