// deploy: put a release into service in one region, or show the deployments.
#include <cstdint>
#include <memory>

#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct deployArgs {
  std::string region;
  std::uint64_t expect = 0;
  bool all = false;
  std::string id;
};

Error deployRun(Session&, const deployArgs&, cli::Command&, const Args&) {
  return notAvailableYet("deploy");
}

}  // namespace

std::unique_ptr<cli::Command> newDeployCmd(Session& s) {
  auto a = std::make_shared<deployArgs>();
  auto cmd = newCommand(s, "deploy", "List deploys or resize a running deploy.",
                        [&s, a](cli::Command& c, const Args& args) {
                          return deployRun(s, *a, c, args);
                        });
  cmd->suggestFor = {"history"};
  cmd->example = alignedExample(s,
                                "klumoctl deploy <evon> --all\n"
                                "klumoctl deploy <evon> --id <deployment_id>\n"
                                "klumoctl deploy <evon> <verstr> --region <region> --expect <num>\n");
  cmd->flags().addSwitch(&a->all, "all", 'a', false, "");
  cmd->flags().addText(&a->id, "id", 'i', "", "");
  cmd->flags().addText(&a->region, "region", 'r', "", "");
  cmd->flags().addUnsigned(&a->expect, "expect", 'e', 0, "");
  return cmd;
}

}  // namespace klumo::commands
