// instance: the instances of an evon, grouped by region and release.
#include <memory>

#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct instanceArgs {
  std::string region;
  std::string release;
  bool all = false;
};

Error instanceRun(Session&, const instanceArgs&, cli::Command&, const Args&) {
  return notAvailableYet("instance");
}

}  // namespace

std::unique_ptr<cli::Command> newInstanceCmd(Session& s) {
  auto a = std::make_shared<instanceArgs>();
  auto cmd = newCommand(s, "instance <evon>", "List instances.",
                        [&s, a](cli::Command& c, const Args& args) {
                          return instanceRun(s, *a, c, args);
                        });
  cmd->example = alignedExample(s,
                                "klumoctl instance <evon> --all\n"
                                "klumoctl instance <evon> --region <region>\n"
                                "klumoctl instance <evon> --release <release>\n");
  cmd->flags().addSwitch(&a->all, "all", 'a', false, "");
  cmd->flags().addText(&a->region, "region", 'r', "", "");
  cmd->flags().addText(&a->release, "release", 'l', "", "");
  return cmd;
}

}  // namespace klumo::commands
