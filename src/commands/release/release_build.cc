#include "api/client.h"
#include "api/json_write.h"
#include "commands/release/release_jobs.h"
#include "releasespec/release_spec.h"
#include "releasespec/spec_dir.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "text/render.h"
#include "xlog/xlog.h"

namespace klumo::commands {

namespace {

// Everything of the spec but the evon's name, which is the request's path,
// and the network, which the controller does not take.
api::ReleaseArgs releaseArgsOf(const releasespec::buildArgs& b) {
  api::ReleaseArgs r;
  r.Verstr = b.Verstr;
  r.Desc = b.Desc;
  r.Image = b.Image;
  r.Flavor = b.Flavor;
  r.MntPath = b.MountPath;
  r.Port = b.Port;
  r.HealthCk.Path = b.HealthCk.Path;
  r.HealthCk.Timeout = b.HealthCk.Timeout;
  if (b.Env) r.Env = *b.Env;
  r.LogFilePaths = b.LogFilePaths;
  return r;
}

// What was sent, as read from the spec: the controller answers nothing.
std::string summaryText(const releasespec::buildArgs& b) {
  return "Evon:\t" + b.EvonName + "\n\tVersion:\t" + b.Verstr + "\n\tImage:\t" + b.Image +
         "\n\tFlavor:\t" + b.Flavor + "\n\tDesc:\t" + b.Desc + "\n\tEnv:\t" + text::json(b.Env);
}

}  // namespace

Error buildRun(shell::Session& s, const releaseArgs& a) {
  Result<std::string> dir = releasespec::enterSpecDir(a.config);
  if (!dir.ok()) return dir.err;
  s.logger.print("Use the config file of " + releasespec::specPath(dir.value));

  Result<std::string> content = releasespec::readSpecFile(dir.value, releasespec::maxSpecSize);
  if (releasespec::isSpecFileMissing(content.err)) {
    return shell::newEvonCliError(
        shell::kErrUsage,
        "Missing lumo.yaml, run `" + s.cmdName() + " release --mkconfig <path>` to generate one.");
  }
  if (!content.ok()) return content.err;
  Result<releasespec::buildArgs> spec = releasespec::readSpec(content.value);
  if (!spec.ok()) return spec.err;

  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  if (Error err = c.client->CreateRelease(c.ctx, spec.value.EvonName, releaseArgsOf(spec.value))) {
    return c.rpcFailure(err);
  }

  s.logger.print("Build success");
  s.logger.print(text::renderIdent(summaryText(spec.value)));
  s.logger.print("You can also see the release via run `" + s.cmdName() + " release " +
                 spec.value.EvonName + " -d`\n");
  return Error();
}

}  // namespace klumo::commands
