// apply: ask for access to an evon that somebody else registered.
#include "api/api_client.h"
#include "commands/endpoints.h"
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error applyRun(Session& s, cli::Command&, const Args& args) {
  auto rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = isEvonAppAvailable(s, args)) return err;
  if (Error err = rc.value.client->ApplyEvon(rc.value.ctx, args[0])) return rc.value.rpcFailure(err);
  s.logger.print("Apply evon " + args[0] + " success\n");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newApplyCmd(Session& s) {
  return newCommand(s, "apply <evon>", "Request access permission to the evon app from others (or 3rd party evon service).", [&s](cli::Command& cmd, const Args& args) {
    return applyRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
