// unregister: delete an evon.
#include "api/client.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

Error unRegisterRun(shell::Session& s, cli::Command&, const shell::Args& args) {
  // The name is checked before the login, so a usage error shows either way.
  if (args.empty()) return shell::newEvonCliError(shell::kErrUsage, "Missing evon name.");
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  const std::string& name = args[0];
  s.logger.print("Unregistering evon " + name + "...\n");
  if (Error err = c.client->DeleteEvon(c.ctx, name)) return c.rpcFailure(err);
  s.logger.print("Unregister evon " + name + " succeed.\n");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newUnRegisterCmd(shell::Session& s) {
  auto cmd = shell::newCommand(
      s, "unregister <evon>", "Unregister an evon.",
      [&s](cli::Command& c, const shell::Args& args) { return unRegisterRun(s, c, args); });
  cmd->suggestFor = {"unreg"};
  return cmd;
}

}  // namespace klumo::commands
