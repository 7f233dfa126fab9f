// release: write a default spec, build a release from a spec, or show
// releases.
#include <memory>

#include "commands/release/release_jobs.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/req_client.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

// Credentials come first for every job, --mkconfig included, although only
// the build and the views talk to the controller.
Error releaseRun(shell::Session& s, const releaseArgs& a, cli::Command&, const shell::Args& args) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (!a.mkconfig.empty()) return initRun(s, a);
  if (!a.config.empty()) return buildRun(s, a);
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  if (args.size() == 1) return evonInfo(s, rc.value, args[0], a.detail);
  return releaseInfo(s, rc.value, args[0], args[1], a.detail);
}

}  // namespace

std::unique_ptr<cli::Command> newReleaseCmd(shell::Session& s) {
  auto a = std::make_shared<releaseArgs>();
  auto cmd = shell::newCommand(
      s, "release", "List releases or create one release.",
      [&s, a](cli::Command& c, const shell::Args& args) { return releaseRun(s, *a, c, args); });
  cmd->suggestFor = {"build", "init", "info", "version", "versions"};
  cmd->example =
      shell::alignedExample(s,
                            "klumoctl release <evon>\tlist releases\n"
                            "klumoctl release <evon> <version>\tview release\n"
                            "klumoctl release --mkconfig <path>\tcreate lumo.yml\n"
                            "klumoctl release --config <path>\tbuild one release from lumo.yml\n");
  cmd->flags().addSwitch(&a->detail, "detail", 'd', false, "show instances");
  cmd->flags().addText(&a->mkconfig, "mkconfig", 'i', "", "init lumo.yml");
  cmd->flags().addText(&a->config, "config", 'c', "", "config path");
  return cmd;
}

}  // namespace klumo::commands
