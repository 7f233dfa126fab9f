// list: the evons the controller shows to the user.
#include "api/client.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

Error listRun(shell::Session& s, cli::Command&, const shell::Args&) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::EvonInfo>> evons = c.client->GetEvons(c.ctx);
  if (!evons.ok()) return c.rpcFailure(evons.err);
  std::string table = "Name\tMode\tDesc\n";
  for (const api::EvonInfo& e : evons.value) table += e.Name + "\t" + e.Mode + "\t" + e.Desc + "\n";
  s.logger.print(text::renderIdent(table));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newListCmd(shell::Session& s) {
  return shell::newCommand(
      s, "list", "List evons.",
      [&s](cli::Command& cmd, const shell::Args& args) { return listRun(s, cmd, args); });
}

}  // namespace klumo::commands
