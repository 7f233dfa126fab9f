// register: create an evon.
#include <memory>

#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct registerArg {
  std::string mode;
  std::string desc;
};

Error registerRun(Session&, const registerArg&, cli::Command&, const Args&) {
  return notAvailableYet("register");
}

}  // namespace

std::unique_ptr<cli::Command> newRegisterCmd(Session& s) {
  auto a = std::make_shared<registerArg>();
  auto cmd = newCommand(s, "register <evon>", "Register an evon.",
                        [&s, a](cli::Command& c, const Args& args) {
                          return registerRun(s, *a, c, args);
                        });
  cmd->suggestFor = {"reg"};
  cmd->flags().addText(&a->mode, "mode", 'm', "private", "evon mode: private|public|protected.");
  cmd->flags().addText(&a->desc, "description", 'd', "", "Description of this evon.");
  return cmd;
}

}  // namespace klumo::commands
