// logout: forget the stored keys.
#include "commands/table.h"
#include "shell/credentials.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "store/digest_auth.h"
#include "store/property.h"

namespace klumo::commands {

namespace {

Error runLogoutCmd(shell::Session& s) {
  return store::RemoveProperty(shell::storeConfig(s.env), shell::kStoreTool,
                               store::kDigestAuthProperty);
}

Error logoutRun(shell::Session& s, cli::Command&, const shell::Args&) { return runLogoutCmd(s); }

}  // namespace

std::unique_ptr<cli::Command> newLogoutCmd(shell::Session& s) {
  return shell::newCommand(
      s, "logout", "Logout your account.",
      [&s](cli::Command& cmd, const shell::Args& args) { return logoutRun(s, cmd, args); });
}

}  // namespace klumo::commands
