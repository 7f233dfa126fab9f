// image: the images the platform holds for the user.
#include "api/client.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

Error listImageRun(shell::Session& s, cli::Command&, const shell::Args&) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::Image>> images = c.client->ListImages(c.ctx);
  if (!images.ok()) return c.rpcFailure(images.err);
  std::string table = "Name\tCtime\n";
  for (const api::Image& i : images.value) {
    // The creation time as the controller wrote it, in its own offset.
    table += i.Name + ":" + i.Tag + "\t" + i.Ctime.formatDateTime() + "\n";
  }
  s.logger.print(text::renderIdent(table));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newListImageCmd(shell::Session& s) {
  return shell::newCommand(
      s, "image", "List docker images that have been uploaded.",
      [&s](cli::Command& cmd, const shell::Args& args) { return listImageRun(s, cmd, args); });
}

}  // namespace klumo::commands
