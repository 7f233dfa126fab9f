// instance: the instances of an evon, grouped by region and release.
#include <memory>

#include "api/client.h"
#include "commands/instance/instance_view.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/zone.h"

namespace klumo::commands {

namespace {

struct instanceArgs {
  std::string region;
  std::string release;
  bool all = false;
};

Error instanceRun(shell::Session& s, const instanceArgs& a, cli::Command&,
                  const shell::Args& args) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  api::EvonsInstancesListArgs narrow;
  if (!a.all) {
    // Listing every instance must be asked for: without a narrowing the
    // help is shown.
    if (a.region.empty() && a.release.empty()) return shell::newEvonCliError(shell::kErrUsage, "");
    narrow = {a.region, a.release};
  }
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::EvonsInstancesListRet>> groups =
      c.client->GetEvonInstances(c.ctx, args[0], narrow);
  if (!groups.ok()) return c.rpcFailure(groups.err);
  s.logger.print(instanceTable(groups.value, text::Zone::fromTZ(s.env.lookupEnv("TZ"))));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newInstanceCmd(shell::Session& s) {
  auto a = std::make_shared<instanceArgs>();
  auto cmd = shell::newCommand(
      s, "instance <evon>", "List instances.",
      [&s, a](cli::Command& c, const shell::Args& args) { return instanceRun(s, *a, c, args); });
  cmd->example = shell::alignedExample(s,
                                       "klumoctl instance <evon> --all\n"
                                       "klumoctl instance <evon> --region <region>\n"
                                       "klumoctl instance <evon> --release <release>\n");
  cmd->flags().addSwitch(&a->all, "all", 'a', false, "");
  cmd->flags().addText(&a->region, "region", 'r', "", "");
  cmd->flags().addText(&a->release, "release", 'l', "", "");
  return cmd;
}

}  // namespace klumo::commands
