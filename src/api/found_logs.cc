#include "api/found_logs.h"

#include "api/json_read.h"
#include "api/log_search_fast.h"
#include "api/record_json.h"

namespace klumo::api {

namespace {

// Keeps copies of the lines it is given.
class Copies final : public LineSink {
 public:
  explicit Copies(FoundLogs& out) : out_(out) {}
  void expect(std::size_t) override {}
  void add(const LogLine& line) override { out_.add(line); }
  void reset() override { out_.lines.clear(); }

 private:
  FoundLogs& out_;
};

// A text that leaves the general reader where the quick reader stopped: the
// opening, an empty record for each record given, the comma after them, and
// white space up to the same line and column, so that an error found further
// on names its place in the answer. It is never longer than the bytes it
// stands for, since a record takes two bytes at the least.
std::string standIn(const LogSearchRest& r) {
  std::string t = "{\"records\":[";
  t.reserve(t.size() + 3 * r.given + r.lines + r.column);
  for (std::size_t i = 0; i < r.given; ++i) t += i == 0 ? "{}" : ",{}";
  if (r.afterComma) t += ',';
  if (r.lines == 0) {
    if (r.at > t.size()) t.append(r.at - t.size(), ' ');
  } else {
    t.append(r.lines, '\n');
    t.append(r.column, ' ');
  }
  return t;
}

// The general reader from where the quick reader stopped. The records it
// gave stay given, as the general reader would have read them, unless a
// later "records" member takes their place or the answer is not JSON.
Error readGenerally(LogSearchRest rest, LineSink& sink) {
  const std::size_t given = rest.started ? rest.given : 0;
  std::string text = rest.started ? standIn(rest) : std::string();
  text += rest.text;
  rest.text = std::string();
  Json j;
  int named = 0;
  if (Error err = parseJsonValue(text, j, "records", named)) {
    if (given > 0) sink.reset();
    return err;
  }
  LogSearchRet ret;
  Decoder d;
  readJson(d, j, ret);
  std::size_t from = given;
  if (named != 1 && given > 0) {
    sink.reset();
    from = 0;
  }
  for (std::size_t i = from; i < ret.Records.size(); ++i) {
    const Record& r = ret.Records[i];
    sink.add({r.InstanceID, r.Message, r.Timestamp, r.Type});
  }
  return d.err();
}

}  // namespace

void FoundLogs::add(const LogLine& line) {
  auto own = [this](std::string_view t) -> std::string_view { return owned_.emplace_back(t); };
  lines.push_back({own(line.InstanceID), own(line.Message), own(line.Timestamp), own(line.Type)});
}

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

Error readFoundLogs(http::Body& body, int64_t length, FoundLogs& out, LineSink* sink,
                    std::size_t slice) {
  Copies copies(out);
  LineSink& to = sink != nullptr ? *sink : copies;
  to.expect(length > 0 ? static_cast<std::size_t>(length) : 0);
  LogSearchRest rest = readLogSearchFast(body, to, slice);
  if (rest.err) return rest.err;
  if (rest.done) return {};
  return readGenerally(std::move(rest), to);
}

Error readFoundLogs(std::string_view body, FoundLogs& out, LineSink* sink) {
  auto b = http::stringBody(std::string(body));
  return readFoundLogs(*b, static_cast<int64_t>(body.size()), out, sink);
}

}  // namespace klumo::api
