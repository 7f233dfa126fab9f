// logout: forget the stored keys.
#include "commands/table.h"
#include "shell/credentials.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "store/digest_auth.h"
#include "store/property.h"

namespace klumo::commands {

namespace {

Error runLogoutCmd(Session& s) {
  return shutil::RemoveProperty(storeConfig(s.env), kStoreTool, shutil::kDigestAuthProperty);
}

Error logoutRun(Session& s, cli::Command&, const Args&) { return runLogoutCmd(s); }

}  // namespace

std::unique_ptr<cli::Command> newLogoutCmd(Session& s) {
  return newCommand(s, "logout", "Logout your account.",
                    [&s](cli::Command& cmd, const Args& args) { return logoutRun(s, cmd, args); });
}

}  // namespace klumo::commands
