// attach: present with its flags and example, but this build cannot open a
// terminal inside an instance, so it always answers with a usage error.
#include <memory>

#include "commands/table.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

// Nothing reads these; the flags exist so that invocations parse.
struct attachArgs {
  std::string region;
  std::string instId;
};

Error attachRun(shell::Session&, cli::Command&, const shell::Args&) {
  return shell::newEvonCliError(shell::kErrUsage, "Attach is currently not supported on Windows.");
}

}  // namespace

std::unique_ptr<cli::Command> newAttachCmd(shell::Session& s) {
  auto a = std::make_shared<attachArgs>();
  auto cmd = shell::newCommand(
      s, "attach", "Attach into a running instance",
      [&s, a](cli::Command& c, const shell::Args& args) { return attachRun(s, c, args); });
  cmd->suggestFor = {"exec"};
  cmd->example =
      shell::exampleText(s, "  klumoctl attach <evon> --region <region> --instance <instanceId>");
  cmd->flags().addText(&a->region, "region", 'r', "", "");
  cmd->flags().addText(&a->instId, "instance", 'i', "", "");
  return cmd;
}

}  // namespace klumo::commands
