// login: store the access key and secret key and check them with the
// controller.
#include <memory>

#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct loginArgs {
  std::string username;  // --ak
  std::string password;  // --sk
};

Error loginRun(Session&, const loginArgs&, cli::Command&, const Args&) {
  return notAvailableYet("login");
}

}  // namespace

std::unique_ptr<cli::Command> newLoginCmd(Session& s) {
  auto a = std::make_shared<loginArgs>();
  auto cmd = newCommand(s, "login", "Login your account. You must login before running other commands.",
                        [&s, a](cli::Command& c, const Args& args) { return loginRun(s, *a, c, args); });
  cmd->longText =
      "you can login with Access Key and Secret Key:\n"
      "    " + s.cmdName() + " -u <access key> -p <secret key>\n"
      "If you don't provide necessary credentials, a command-line prompt will show for you to "
      "enter your access key and secret key.\n"
      "    ";
  cmd->flags().addText(&a->username, "ak", 'u', "", "Your access key");
  cmd->flags().addText(&a->password, "sk", 'p', "", "Your secret key.");
  return cmd;
}

}  // namespace klumo::commands
