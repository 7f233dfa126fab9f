// The entry: one run of the program over env.args.
#include <ctime>
#include <ostream>

#include "cli/command.h"
#include "commands/endpoints.h"
#include "commands/env.h"
#include "commands/root.h"
#include "commands/session.h"

namespace klumo::commands {

namespace {

// "2006/01/02 15:04:05 " in local time, then the text, one write.
void writeErrorLine(const Env& env, const std::string& text) {
  std::time_t t = std::chrono::system_clock::to_time_t(env.now());
  std::tm local{};
  localtime_r(&t, &local);
  char prefix[32];
  size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = std::string(prefix, n) + text;
  if (line.back() != '\n') line += '\n';
  env.err.stream->write(line.data(), static_cast<std::streamsize>(line.size()));
  env.err.stream->flush();
}

}  // namespace

int run(Env& env) {
  Session session(env);
  std::unique_ptr<cli::Command> root = newRootCmd(session);
  std::vector<std::string> words;
  if (!env.args.empty()) words.assign(env.args.begin() + 1, env.args.end());

  Error err = cli::execute(*root, words);
  if (!err) return 0;
  writeErrorLine(env, err.text());
  return err.is<hostsConfigError>() ? hostsConfigError::kExitStatus : 1;
}

}  // namespace klumo::commands
