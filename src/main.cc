#include "commands/table.h"
#include "shell/env.h"

int main(int argc, char** argv) {
  klumo::shell::Env env = klumo::shell::systemEnv(argc, argv);
  return klumo::commands::run(env);
}
