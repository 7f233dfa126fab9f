#include "commands/table.h"
#include "shell/env.h"

int main(int argc, char** argv) {
  klumo::commands::Env env = klumo::commands::systemEnv(argc, argv);
  return klumo::commands::run(env);
}
