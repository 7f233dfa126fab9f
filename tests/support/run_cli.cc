/*
 * Runs the command line inside the test process by building a shell::Env from the CliRun:
 * string-backed streams, a private variable map and the given arguments. commands::run gets that
 * Env, and the captured text is read back afterwards.
 */
#include "support/run_cli.h"

#include <cctype>

#include "commands/table.h"

namespace klumo::testing {

CliResult runCli(const CliRun& run) {
  StringReader in(run.stdinText);
  StringWriter out;
  StringWriter err;

  shell::Env env;
  env.args.push_back(run.argv0);
  env.args.insert(env.args.end(), run.args.begin(), run.args.end());
  std::map<std::string, std::string> vars = run.env;
  // Looks only in a copied map, so the real environment does not leak in; a variable set to ""
  // still differs from an unset one.
  env.lookupEnv = [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.in = {&in, -1, run.stdinIsTerminal};
  env.out = {&out, -1, run.stdoutIsTerminal};
  env.err = {&err, -1, false};
  env.now = [] { return std::chrono::system_clock::now(); };
  // Runs last so that it can replace anything set above.
  if (run.customize) run.customize(env);

  CliResult result;
  result.status = commands::run(env);
  result.out = out.str();
  result.err = err.str();
  return result;
}

CliResult runCli(std::vector<std::string> args, std::map<std::string, std::string> env,
                 std::string stdinText) {
  CliRun run;
  run.args = std::move(args);
  run.env = std::move(env);
  run.stdinText = std::move(stdinText);
  return runCli(run);
}

std::string withoutDatePrefix(const std::string& err) {
  // "2006/01/02 15:04:05 " : digits everywhere except at these offsets.
  static const std::string shape = "dddd/dd/dd dd:dd:dd ";
  if (err.size() < shape.size()) return err;
  // Only the shape is checked, not the ranges: "2006/01/02 15:04:05 failed" becomes "failed", and
  // month 99 would pass too.
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(err[i])) != 0;
    if (shape[i] == 'd' ? !digit : err[i] != shape[i]) return err;
  }
  return err.substr(shape.size());
}

}  // namespace klumo::testing
