#include "commands/image/image_transfer.h"

#include "api/client.h"
#include "commands/image/engine_preflight.h"
#include "docker/image_name.h"
#include "docker/progress_display.h"
#include "os/stdio.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "xlog/xlog.h"

namespace klumo::commands {

ImageTransfer::~ImageTransfer() {
  if (ctx) ctx->cancel();
}

Result<std::unique_ptr<ImageTransfer>> startImageTransfer(shell::Session& s,
                                                          const std::vector<std::string>& args,
                                                          const std::string& scope,
                                                          const std::string& usage) {
  Result<shell::ReqClient> req = shell::obtainReqClient(s);
  if (!req.ok()) return req.err;
  auto t = std::make_unique<ImageTransfer>();
  t->req = std::move(req.value);
  t->ctx = Context::WithCancel(t->req.ctx);
  t->watcher = std::make_unique<os::InterruptWatcher>(t->ctx);

  if (args.size() != 1) return shell::newEvonCliError(shell::kErrUsage, usage);
  api::ImageTokenArgs tokenArgs{docker::stripImageName(args[0]), scope};
  Result<api::ImageToken> token = t->req.client->GetImageToken(t->ctx, tokenArgs);
  if (!token.ok()) return t->req.rpcFailure(token.err);
  t->token = std::move(token.value);
  Result<std::shared_ptr<docker::EngineClient>> engine = enginePreflight(s.env, t->ctx);
  if (!engine.ok()) return engine.err;
  t->engine = std::move(engine.value);
  return t;
}

TransferOutcome transferImage(shell::Session& s,
                              const std::function<Result<std::unique_ptr<http::Body>>()>& start) {
  TransferOutcome out;
  auto begin = std::chrono::steady_clock::now();
  Result<std::unique_ptr<http::Body>> stream = start();
  if (!stream.ok()) {
    out.requestErr = stream.err;
    return out;
  }
  const docker::DisplayScreen screen{s.env.out.isTerminal, os::terminalWidth(s.env.out.fd)};
  out.streamErr = docker::displayJSONMessagesStream(*stream.value, *s.env.out.stream, screen);
  out.elapsed = std::chrono::steady_clock::now() - begin;
  return out;
}

}  // namespace klumo::commands
