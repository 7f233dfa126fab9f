// region: the regions a release can be deployed to.
#include "api/client.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

Error regionRun(shell::Session& s, cli::Command&, const shell::Args&) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::Region>> regions = c.client->ListRegions(c.ctx);
  if (!regions.ok()) return c.rpcFailure(regions.err);
  std::string table = "Name\tDesc\n";
  for (const api::Region& r : regions.value) table += r.Name + "\t" + r.Desc + "\n";
  s.logger.print(text::renderIdent(table));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newRegionCmd(shell::Session& s) {
  return shell::newCommand(
      s, "region", "List regions.",
      [&s](cli::Command& cmd, const shell::Args& args) { return regionRun(s, cmd, args); });
}

}  // namespace klumo::commands
