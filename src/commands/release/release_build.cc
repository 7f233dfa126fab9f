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
api::ReleaseArgs releaseArgsOf(const buildArgs& b) {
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
std::string summaryText(const buildArgs& b) {
  return "Evon:\t" + b.EvonName + "\n\tVersion:\t" + b.Verstr + "\n\tImage:\t" + b.Image +
         "\n\tFlavor:\t" + b.Flavor + "\n\tDesc:\t" + b.Desc + "\n\tEnv:\t" + text::json(b.Env);
}

}  // namespace

Error buildRun(Session& s, const releaseArgs& a) {
  Result<std::string> dir = enterSpecDir(a.config);
  if (!dir.ok()) return dir.err;
  s.logger.print("Use the config file of " + specPath(dir.value));

  Result<std::string> content = readSpecFile(dir.value, maxSpecSize);
  if (isSpecFileMissing(content.err)) {
    return newEvonCliError(kErrUsage, "Missing lumo.yaml, run `" + s.cmdName() +
                                          " release --mkconfig <path>` to generate one.");
  }
  if (!content.ok()) return content.err;
  Result<buildArgs> spec = readSpec(content.value);
  if (!spec.ok()) return spec.err;

  Result<ReqClient> rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const ReqClient& c = rc.value;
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
