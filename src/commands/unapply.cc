// unapply: give up the access to somebody else's evon.
#include "api/api_client.h"
#include "commands/endpoints.h"
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error unApplyRun(Session& s, cli::Command&, const Args& args) {
  auto rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = isEvonAppAvailable(s, args)) return err;
  if (Error err = rc.value.client->UnApplyEvon(rc.value.ctx, args[0])) return rc.value.rpcFailure(err);
  s.logger.print("Unapply evon " + args[0] + " success\n");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newUnApplyCmd(Session& s) {
  return newCommand(s, "unapply <evon>", "Revoke access permission to the evon app.", [&s](cli::Command& cmd, const Args& args) {
    return unApplyRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
