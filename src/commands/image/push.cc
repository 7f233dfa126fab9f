// push: upload a local Docker image to the platform's registry, under the
// registry name the controller assigns.
#include "commands/image/engine_preflight.h"
#include "commands/image/image_transfer.h"
#include "commands/table.h"
#include "docker/image_name.h"
#include "docker/registry_auth.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/logger.h"
#include "shell/session.h"
#include "text/duration.h"
#include "text/quote.h"

namespace klumo::commands {

namespace {

// Gives the local image named `source` (NAME[:TAG] or a short image id) the
// registry name `target`; the image list may take `listLimit`.
Error tagDockerImage(const Ctx& ctx, docker::EngineClient& engine, const std::string& source,
                     const std::string& target, std::chrono::milliseconds listLimit) {
  bool isId = docker::isImageId(source);
  std::string lookup = docker::lookupName(source);
  auto limited = Context::WithTimeout(ctx, listLimit);
  Result<std::vector<docker::ImageSummary>> images = engine.ImageList(limited, lookup);
  if (!images.ok()) return silentDaemonOr(images.err);
  std::string image = source;
  if (!isId) {
    if (images.value.empty()) {
      return newError("Invalid docker image name " + text::quote(lookup) +
                      " , run `docker images` to find one.");
    }
    if (images.value.size() > 1) {
      return newError(
          "More than one docker images matched, please specify the docker image name with tag, for "
          "example 'ubuntu:14.04'");
    }
    image = images.value[0].id;
  }
  return engine.ImageTag(ctx, image, target);
}

// Drops the registry name again, whatever the push did; a failure only
// leaves a line on standard error.
void removeTaggedImage(shell::Session& s, ImageTransfer& t) {
  Error err = t.engine->ImageRemove(t.ctx, t.token.ImageName);
  if (!err) return;
  shell::writeStdLogLine(
      s.env, "The tagged docker image deleted failed. You could delete the image by ` docker rmi " +
                 t.token.ImageName + " ` ");
}

Error pushImageRun(shell::Session& s, cli::Command&, const shell::Args& args) {
  Result<std::unique_ptr<ImageTransfer>> started = startImageTransfer(
      s, args, "push", "Missing docker image name, run `docker images` to find one.");
  if (!started.ok()) return started.err;
  ImageTransfer& t = *started.value;
  const std::string& target = t.token.ImageName;

  if (Error err = tagDockerImage(t.ctx, *t.engine, args[0], target, s.env.engineQueryLimit))
    return err;
  struct CleanUp {
    shell::Session& s;
    ImageTransfer& t;
    ~CleanUp() { removeTaggedImage(s, t); }
  } cleanUp{s, t};

  TransferOutcome out = transferImage(s, [&] {
    return t.engine->ImagePush(t.ctx, target,
                               docker::genDockerAuth(t.token.Token, t.token.RegistryAddress));
  });
  if (out.requestErr) return out.requestErr;
  if (out.streamErr) return newError("Image push error: " + out.streamErr.text() + "\n");
  s.logger.print("Push image succeed, total time elapsed " + text::durationString(out.elapsed) +
                 ", run `" + s.cmdName() + " image` to view the image.\n");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newPushImageCmd(shell::Session& s) {
  auto cmd = shell::newCommand(
      s, "push <image>", "Push a docker image to register the kelto evon repository.",
      [&s](cli::Command& c, const shell::Args& args) { return pushImageRun(s, c, args); });
  cmd->example = shell::indentedExample(s, "klumoctl push ubuntu:14.04");
  return cmd;
}

}  // namespace klumo::commands
