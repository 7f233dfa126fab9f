#include "commands/log/log_view.h"

#include <array>
#include <cstring>
#include <string>

#include "api/json_write.h"
#include "os/huge_pages.h"
#include "text/bunyan.h"
#include "text/json_text.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

// The JSON forms' lines as the writer makes them, with holes for the four
// texts: most lines need no escape at all and are put together from these.
const text::JsonFrame& recordFrame() {
  static const text::JsonFrame frame = [] {
    const std::string hole(text::JsonFrame::kHole);
    return text::JsonFrame(text::json(api::Record{hole, hole, hole, hole}));
  }();
  return frame;
}

// One bunyan frame per level (10 to 60), indexed by level / 10.
const text::JsonFrame& bunyanFrame(int64_t level) {
  static const std::array<text::JsonFrame, 7> frames = [] {
    const std::string_view hole = text::JsonFrame::kHole;
    auto frameAt = [&](int64_t lv) {
      text::recordBunyan r{hole, hole, hole, hole};
      r.Level = lv;
      return text::JsonFrame(text::json(r));
    };
    return std::array<text::JsonFrame, 7>{frameAt(0),  frameAt(10), frameAt(20), frameAt(30),
                                          frameAt(40), frameAt(50), frameAt(60)};
  }();
  return frames.at(static_cast<std::size_t>(level / 10));
}

// `writer` and `record` are reused from line to line by the JSON forms (the
// record's texts keep their room).
void appendLine(std::string& t, LogForm form, const api::LogLine& r, text::JsonWriter& writer,
                api::Record& record) {
  switch (form) {
    case LogForm::Simple: t += r.Message; break;
    case LogForm::Detail:
      t += "timestamp=";
      t += r.Timestamp;
      t += " type=";
      t += r.Type;
      t += " instance_id=";
      t += r.InstanceID;
      t += " message=";
      t += r.Message;
      break;
    case LogForm::Json:
      if (recordFrame().appendPlain(t, {r.InstanceID, r.Message, r.Timestamp, r.Type})) break;
      record.InstanceID = r.InstanceID;
      record.Message = r.Message;
      record.Timestamp = r.Timestamp;
      record.Type = r.Type;
      text::appendJson(t, writer, record);
      break;
    case LogForm::Bunyan: {
      const text::recordBunyan b =
          text::recode_bunyan(r.InstanceID, r.Message, r.Timestamp, r.Type);
      if (!bunyanFrame(b.Level).appendPlain(t, {b.InstanceID, b.Message, b.Timestamp, b.Type})) {
        text::appendJson(t, writer, b);
      }
      break;
    }
  }
  t += '\n';
}

// Whether a line of `r` in `form` holds something to align. JSON escapes
// every control character, so its lines never do.
bool needsAligning(const api::LogLine& r, LogForm form) {
  switch (form) {
    case LogForm::Simple: return text::needsAligning(r.Message);
    case LogForm::Detail:
      return text::needsAligning(r.Message) || text::needsAligning(r.Timestamp) ||
             text::needsAligning(r.Type) || text::needsAligning(r.InstanceID);
    case LogForm::Json:
    case LogForm::Bunyan: break;
  }
  return false;
}

// Room for the lines of [first, last): a growing text of some megabytes
// would be copied each time it doubles. For the forms other than simple the
// names and escapes are a guess.
std::size_t sizeOf(const api::LogLine* first, const api::LogLine* last, LogForm form) {
  std::size_t size = 0;
  for (const api::LogLine* r = first; r != last; ++r) {
    size += r->Message.size() + 1;
    if (form != LogForm::Simple)
      size += r->InstanceID.size() + r->Timestamp.size() + r->Type.size() + 100;
  }
  return size;
}

}  // namespace

const std::vector<std::string>& logFormNames() {
  static const std::vector<std::string> names = {"simple", "detail", "json", "bunyan"};
  return names;
}

std::optional<LogForm> logFormOf(std::string_view show) {
  const std::vector<std::string>& names = logFormNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (show == names[i]) return static_cast<LogForm>(i);
  }
  return std::nullopt;
}

// A line without tabs belongs to no column and ends every column block above
// it: the aligner gives it back as it is, and the lines before it are
// aligned the same whatever follows. So lines are put in place as they come
// until the first that needs aligning; from there on the rest goes through
// the aligner as one text. Every line ends with its line break, so nothing
// is added at the end.
LogTextBuilder::LogTextBuilder(LogForm form) : form_(form) {}

void LogTextBuilder::expect(std::size_t bytes) {
  // Room made once: a text of some megabytes would be copied each time it
  // doubles, and the old room would still be held. A simple listing is
  // shorter than the answer it comes from; the bunyan form is about a tenth
  // longer than the answer, and the others can be when members are missing
  // or escapes grow. Room that is never used is never touched.
  reserve(form_ == LogForm::Simple ? bytes : bytes + bytes / 4);
}

bool LogTextBuilder::inPlace(const api::LogLine& line) const {
  return toAlign_.empty() && (line.Plain || !needsAligning(line, form_));
}

void LogTextBuilder::add(const api::LogLine& line) {
  if (inPlace(line)) {
    if (form_ == LogForm::Simple) {
      t_ += line.Message;
      t_ += '\n';
    } else {
      appendLine(t_, form_, line, writer_, record_);
    }
  } else {
    appendLine(toAlign_, form_, line, writer_, record_);
  }
  any_ = true;
}

void LogTextBuilder::addAll(std::span<const api::LogLine> lines) {
  // The simple lines that go in place are copied into room made for all of
  // them at once: for a message of some tens of bytes, two appends cost more
  // than its copy.
  if (form_ == LogForm::Simple) {
    std::size_t n = 0;
    std::size_t size = 0;
    for (; n < lines.size() && inPlace(lines[n]); ++n) size += lines[n].Message.size() + 1;
    if (n > 0) {
      const std::size_t at = t_.size();
      t_.resize(at + size);
      char* p = t_.data() + at;
      for (const api::LogLine& l : lines.first(n)) {
        std::memcpy(p, l.Message.data(), l.Message.size());
        p += l.Message.size();
        *p++ = '\n';
      }
      any_ = true;
      lines = lines.subspan(n);
    }
  }
  for (const api::LogLine& l : lines) add(l);
}

void LogTextBuilder::reset() {
  t_.clear();
  toAlign_.clear();
  any_ = false;
}

std::string LogTextBuilder::finish() && {
  std::string all;
  std::move(*this).write([&all](std::string_view piece) { all += piece; });
  return all;
}

void LogTextBuilder::write(const std::function<void(std::string_view)>& out, std::size_t piece) && {
  if (!any_) return out("\n");
  const std::string_view t = t_;
  for (std::size_t at = 0; at < t.size();) {
    // Up to the last line break within the piece, or the end of a longer line.
    std::size_t end = t.size();
    if (t.size() - at > piece) {
      end = t.rfind('\n', at + piece - 1);
      if (end == std::string_view::npos || end < at) end = t.find('\n', at + piece);
      ++end;
    }
    out(t.substr(at, end - at));
    at = end;
  }
  if (!toAlign_.empty()) out(text::renderIdent(std::string_view(toAlign_)));
}

void LogTextBuilder::reserve(std::size_t bytes) {
  if (bytes <= t_.capacity()) return;
  t_.reserve(bytes);
  adviseHugePages(t_.data(), t_.capacity());
}

std::string logText(const std::vector<api::LogLine>& records, LogForm form) {
  LogTextBuilder b(form);
  if (form != LogForm::Simple)
    b.reserve(sizeOf(records.data(), records.data() + records.size(), form));
  for (const api::LogLine& r : records) b.add(r);
  return std::move(b).finish();
}

}  // namespace klumo::commands
