// pull: fetch an image of the user's from the platform's registry into the
// local Docker Engine, under the registry name the controller names.
#include "commands/image/image_transfer.h"
#include "commands/table.h"
#include "docker/registry_auth.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/logger.h"
#include "shell/session.h"
#include "text/duration.h"

namespace klumo::commands {

namespace {

Error pullImageRun(shell::Session& s, cli::Command&, const shell::Args& args) {
  // The message names the tool by its fixed name, whatever it was started as.
  Result<std::unique_ptr<ImageTransfer>> started = startImageTransfer(
      s, args, "pull", "Missing docker image name, run `klumoctl image` to find one.");
  if (!started.ok()) return started.err;
  ImageTransfer& t = *started.value;
  const std::string& target = t.token.ImageName;

  TransferOutcome out = transferImage(s, [&] {
    return t.engine->ImagePull(
        t.ctx, target, docker::genDockerAuthForPull(t.token.Token, t.token.RegistryAddress));
  });
  if (out.requestErr) return out.requestErr;
  if (out.streamErr) return newError("Image pull error: " + out.streamErr.text() + "\n");
  s.logger.print("Pull image `" + target + "` succeed, total time elapsed " +
                 text::durationString(out.elapsed) + ", run `docker image` to view the image.\n");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newPullImageCmd(shell::Session& s) {
  auto cmd = shell::newCommand(
      s, "pull <image>", "Pull a docker image from the kelto evon repository.",
      [&s](cli::Command& c, const shell::Args& args) { return pullImageRun(s, c, args); });
  cmd->example = shell::indentedExample(s, "klumoctl pull ubuntu:14.04");
  return cmd;
}

}  // namespace klumo::commands
