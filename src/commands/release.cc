// release: write a default spec, build a release from a spec, or show
// releases.
#include <memory>

#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct releaseArgs {
  bool detail = false;
  std::string mkconfig;  // folder to write the default spec into
  std::string config;    // folder holding the spec to build from
};

Error releaseRun(Session&, const releaseArgs&, cli::Command&, const Args&) {
  return notAvailableYet("release");
}

}  // namespace

std::unique_ptr<cli::Command> newReleaseCmd(Session& s) {
  auto a = std::make_shared<releaseArgs>();
  auto cmd = newCommand(s, "release", "List releases or create one release.",
                        [&s, a](cli::Command& c, const Args& args) {
                          return releaseRun(s, *a, c, args);
                        });
  cmd->suggestFor = {"build", "init", "info", "version", "versions"};
  cmd->example = alignedExample(s,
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
