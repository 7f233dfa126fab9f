#include "xlog/xlog.h"

#include "xlog/reqid.h"

namespace klumo::xlog {

namespace {
// Its address is the context key; nothing else can name it.
const char kLoggerKey = 0;
}  // namespace

Logger::Logger(std::string reqId) : reqId_(std::move(reqId)) { h_["X-Reqid"] = {reqId_}; }

void Logger::Xput(const std::vector<std::string>& logs) {
  auto& trail = h_["X-Log"];
  trail.insert(trail.end(), logs.begin(), logs.end());
}

std::vector<std::string> Logger::Xget() const {
  auto it = h_.find("X-Log");
  return it == h_.end() ? std::vector<std::string>{} : it->second;
}

void Logger::output(int level, const SourceLocation& where, const std::string& text) const {
  log::Std().Output(reqId_, level, where, text);
}

std::shared_ptr<Logger> NewDummy() { return std::make_shared<Logger>(genReqId()); }

Ctx NewContext(const Ctx& ctx, std::shared_ptr<Logger> logger) {
  return Context::WithValue(ctx, &kLoggerKey, std::move(logger));
}

std::shared_ptr<Logger> FromContextSafe(const Ctx& ctx) {
  if (ctx) {
    if (auto v = ctx->value(&kLoggerKey)) {
      // Stored from a non-const Logger by NewContext, so taking const away is sound.
      return std::const_pointer_cast<Logger>(std::static_pointer_cast<const Logger>(v));
    }
  }
  return NewDummy();
}

void SetOutputLevel(int level) { log::SetOutputLevel(level); }

}  // namespace klumo::xlog
