// The entry: one run of the program over env.args.
#include "shell/run.h"

#include <chrono>
#include <thread>

#include "cli/command.h"
#include "shell/env.h"
#include "shell/logger.h"
#include "shell/req_client.h"
#include "shell/root.h"
#include "shell/session.h"

namespace klumo::shell {

int run(Env& env, std::span<const NewCommandFunc> commands) {
  if (env.startedFromDesktop) {
    // A console window that the desktop opened for this process closes with
    // it: the message stays readable for a few seconds.
    env.err.stream->write(
        "This is a command line tool\n\nYou need to open cmd.exe and run it from there.\n");
    auto pause = std::chrono::seconds(5);
    if (env.sleep) {
      env.sleep(pause);
    } else {
      std::this_thread::sleep_for(pause);
    }
    return 1;
  }
  Session session(env);
  std::unique_ptr<cli::Command> root = newRootCmd(session, commands);
  std::vector<std::string> words;
  if (!env.args.empty()) words.assign(env.args.begin() + 1, env.args.end());

  Error err = cli::execute(*root, words);
  if (!err) return 0;
  writeStdLogLine(env, err.text());
  return err.is<hostsConfigError>() ? hostsConfigError::kExitStatus : 1;
}

}  // namespace klumo::shell
