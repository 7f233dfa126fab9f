#include "api/found_logs.h"

#include "api/codec.h"
#include "api/log_search_fast.h"

namespace klumo::api {

namespace {

Error readGenerally(std::string_view body, FoundLogs& out, LineSink* sink) {
  LogSearchRet ret;
  Error err = decodeJson(body, ret);
  out = linesOf(std::move(ret));
  if (sink != nullptr) {
    sink->reset();
    for (const LogLine& l : out.lines) sink->add(l);
    out.lines.clear();
  }
  return err;
}

}  // namespace

FoundLogs linesOf(LogSearchRet ret) {
  // Held on the heap and never moved again, so that even the short texts
  // kept inside their strings stay where the lines point.
  auto held = std::make_shared<const LogSearchRet>(std::move(ret));
  FoundLogs out;
  out.lines.reserve(held->Records.size());
  for (const Record& r : held->Records)
    out.lines.push_back({r.InstanceID, r.Message, r.Timestamp, r.Type});
  out.keep(std::move(held));
  return out;
}

Error readFoundLogs(std::string_view body, FoundLogs& out, LineSink* sink) {
  // The lines are to outlive the caller's body.
  return readFoundLogs(rpc::AnswerBody::copyOf(body, kLogSearchPadding), out, sink);
}

Error readFoundLogs(std::shared_ptr<const rpc::AnswerBody> body, FoundLogs& out, LineSink* sink) {
  // The room made for the body is its announced length.
  if (sink != nullptr) sink->expect(body->capacity());
  if (decodeLogSearchFast(*body, out, sink)) {
    out.keep(std::move(body));
    return {};
  }
  return readGenerally(body->whole(), out, sink);
}

}  // namespace klumo::api
