// flavor: the machine sizes a release may name.
#include <algorithm>

#include "api/client.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

Error flavorsRun(shell::Session& s, cli::Command&, const shell::Args&) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::Flavor>> flavors = c.client->ListFlavors(c.ctx);
  if (!flavors.ok()) return c.rpcFailure(flavors.err);
  // One flavor with a disk size gives the whole table the disk column.
  bool disk = std::any_of(flavors.value.begin(), flavors.value.end(),
                          [](const api::Flavor& f) { return !f.Disk.empty(); });
  std::string table = disk ? "Name\tCpu\tMem\tDisk\n" : "Name\tCpu\tMem\n";
  for (const api::Flavor& f : flavors.value) {
    table += f.Name + "\t" + std::to_string(f.Cpu) + "X\t" + std::to_string(f.Mem) + "MB";
    table += disk ? "\t" + f.Disk + "\n" : "\n";
  }
  s.logger.print(text::renderIdent(table));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newFlavorsCmd(shell::Session& s) {
  return shell::newCommand(
      s, "flavor", "List flavors.",
      [&s](cli::Command& cmd, const shell::Args& args) { return flavorsRun(s, cmd, args); });
}

}  // namespace klumo::commands
