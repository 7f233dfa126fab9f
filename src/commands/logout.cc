// logout: forget the stored keys.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error logoutRun(Session&, cli::Command&, const Args&) { return notAvailableYet("logout"); }

}  // namespace

std::unique_ptr<cli::Command> newLogoutCmd(Session& s) {
  return newCommand(s, "logout", "Logout your account.", [&s](cli::Command& cmd, const Args& args) {
    return logoutRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
