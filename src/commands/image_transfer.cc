#include "commands/image_transfer.h"

#include "api/api_client.h"
#include "commands/engine_preflight.h"
#include "commands/errors.h"
#include "commands/session.h"
#include "docker/image_name.h"
#include "docker/progress_display.h"
#include "xlog/xlog.h"

namespace klumo::commands {

ImageTransfer::~ImageTransfer() {
  if (ctx) ctx->cancel();
}

Result<std::unique_ptr<ImageTransfer>> startImageTransfer(Session& s, const std::vector<std::string>& args,
                                                          const std::string& scope,
                                                          const std::string& usage) {
  auto req = obtainReqClient(s);
  if (req.err) return req.err;
  auto t = std::make_unique<ImageTransfer>();
  t->req = std::move(req.value);
  t->ctx = Context::WithCancel(t->req.ctx);
  t->watcher = std::make_unique<os::InterruptWatcher>(t->ctx);

  if (args.size() != 1) return newEvonCliError(kErrUsage, usage);
  api::ImageTokenArgs tokenArgs{docker::stripImageName(args[0]), scope};
  auto token = t->req.client->GetImageToken(t->ctx, tokenArgs);
  if (token.err) return newRPCErrorWithReqid(token.err, t->req.logger->ReqId());
  t->token = std::move(token.value);
  auto engine = enginePreflight(s.env, t->ctx);
  if (engine.err) return engine.err;
  t->engine = std::move(engine.value);
  return t;
}

TransferOutcome transferImage(Session& s,
                              const std::function<Result<std::unique_ptr<http::Body>>()>& start) {
  TransferOutcome out;
  auto begin = std::chrono::steady_clock::now();
  auto stream = start();
  if (stream.err) {
    out.requestErr = stream.err;
    return out;
  }
  out.streamErr = docker::displayJSONMessagesStream(*stream.value, *s.env.out.stream);
  out.elapsed = std::chrono::steady_clock::now() - begin;
  return out;
}

}  // namespace klumo::commands
