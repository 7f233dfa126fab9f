// deploy: put a release into service in one region, or show the deployments.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "api/client.h"
#include "commands/deploy/deploy_view.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/req_client.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

struct deployArgs {
  std::string region;
  std::uint64_t expect = 0;
  bool all = false;
  std::string id;
};

// The history forms: every deployment (--all, which wins) or the one --id
// names. They obtain their own client, and so their own request id.
Error historyRun(shell::Session& s, const deployArgs& a, const shell::Args& args) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  const shell::ReqClient& c = rc.value;
  const std::string& evon = args[0];
  if (a.all) {
    Result<std::vector<api::Deployment>> list = c.client->ListDeployments(c.ctx, evon);
    if (!list.ok()) return c.rpcFailure(list.err);
    if (list.value.empty()) {
      s.logger.print(
          fmt::format("please run `{} deploy <evon> <verstr> --region <region> --expect <num>` to "
                      "deploy one version\n",
                      s.cmdName()));
      return Error();
    }
    deploySortByTime(list.value);
    s.logger.print(deploymentTable(list.value));
    return Error();
  }
  Result<api::Deployment> one = c.client->GetDeployment(c.ctx, evon, a.id);
  if (!one.ok()) return c.rpcFailure(one.err);
  s.logger.print(deploymentTable({one.value}));
  return Error();
}

// Whether the count was given as a word of its own; a value joined to the
// flag (--expect=3, -e3) does not count, so that a forgotten count is never
// taken for 0.
bool hasExpectWord(const std::vector<std::string>& argv) {
  return std::any_of(argv.begin(), argv.end(),
                     [](const std::string& w) { return w == "--expect" || w == "-e"; });
}

Error deployRun(shell::Session& s, const deployArgs& a, cli::Command&, const shell::Args& args) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (a.all || !a.id.empty()) return historyRun(s, a, args);
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  const std::string& evon = args[0];
  if (args.size() == 1) {
    return shell::newEvonCliError(
        shell::kErrUsage,
        fmt::format("Missing version number, run `{} version {}` to find one", s.cmdName(), evon));
  }
  if (a.region.empty()) {
    return shell::newEvonCliError(
        shell::kErrUsage,
        fmt::format("Missing `--region <region>`, run `{} region` to find one.", s.cmdName()));
  }
  if (!hasExpectWord(s.env.args))
    return shell::newEvonCliError(shell::kErrUsage, "Missing `--expect <num>`.");
  const shell::ReqClient& c = rc.value;
  const std::string& version = args[1];
  Result<api::DeploymentRet> ret =
      c.client->CreateDeployment(c.ctx, evon, api::DeploymentArgs{version, a.region, a.expect});
  if (!ret.ok()) return c.rpcFailure(ret.err);
  s.logger.print("Deploy success");
  s.logger.print(fmt::format("Please run `{} deploy {} --id {}` to view you deploy\n", s.cmdName(),
                             evon, ret.value.DeploymentID));
  s.logger.print(fmt::format("Please run `{} release {} {} -d` to view you release\n", s.cmdName(),
                             evon, version));
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newDeployCmd(shell::Session& s) {
  auto a = std::make_shared<deployArgs>();
  auto cmd = shell::newCommand(
      s, "deploy", "List deploys or resize a running deploy.",
      [&s, a](cli::Command& c, const shell::Args& args) { return deployRun(s, *a, c, args); });
  cmd->suggestFor = {"history"};
  cmd->example =
      shell::alignedExample(s,
                            "klumoctl deploy <evon> --all\n"
                            "klumoctl deploy <evon> --id <deployment_id>\n"
                            "klumoctl deploy <evon> <verstr> --region <region> --expect <num>\n");
  cmd->flags().addSwitch(&a->all, "all", 'a', false, "");
  cmd->flags().addText(&a->id, "id", 'i', "", "");
  cmd->flags().addText(&a->region, "region", 'r', "", "");
  cmd->flags().addUnsigned(&a->expect, "expect", 'e', 0, "");
  return cmd;
}

}  // namespace klumo::commands
