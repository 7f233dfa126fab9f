#include "commands/log_view.h"

#include <string>

#include "api/json_write.h"
#include "base/huge_pages.h"
#include "text/bunyan.h"
#include "text/json_text.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

// What the JSON forms reuse from line to line: the writer, and the record
// the JSON form writes (its texts keep their room).
struct Scratch {
  text::JsonWriter writer;
  api::Record record;
};

void appendLine(std::string& t, LogForm form, const api::LogLine& r, Scratch& scratch) {
  switch (form) {
    case LogForm::Simple:
      t += r.Message;
      break;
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
      scratch.record.InstanceID = r.InstanceID;
      scratch.record.Message = r.Message;
      scratch.record.Timestamp = r.Timestamp;
      scratch.record.Type = r.Type;
      text::appendJson(t, scratch.writer, scratch.record);
      break;
    case LogForm::Bunyan:
      text::appendJson(t, scratch.writer, text::recode_bunyan(r.InstanceID, r.Message, r.Timestamp, r.Type));
      break;
  }
  t += '\n';
}

// Whether a line of `r` in `form` holds something to align. JSON escapes
// every control character, so its lines never do.
bool needsAligning(const api::LogLine& r, LogForm form) {
  switch (form) {
    case LogForm::Simple:
      return text::needsAligning(r.Message);
    case LogForm::Detail:
      return text::needsAligning(r.Message) || text::needsAligning(r.Timestamp) ||
             text::needsAligning(r.Type) || text::needsAligning(r.InstanceID);
    case LogForm::Json:
    case LogForm::Bunyan:
      break;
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
    if (form != LogForm::Simple) size += r->InstanceID.size() + r->Timestamp.size() + r->Type.size() + 100;
  }
  return size;
}

// The lines of [first, last) at once, for the aligner, which sizes each
// column by all the lines it spans.
std::string alignedLines(const api::LogLine* first, const api::LogLine* last, LogForm form) {
  std::string t;
  t.reserve(sizeOf(first, last, form));
  Scratch scratch;
  for (const api::LogLine* r = first; r != last; ++r) appendLine(t, form, *r, scratch);
  return text::renderIdent(std::string_view(t));
}

}  // namespace

std::optional<LogForm> logFormOf(std::string_view show) {
  if (show == "simple") return LogForm::Simple;
  if (show == "detail") return LogForm::Detail;
  if (show == "json") return LogForm::Json;
  if (show == "bunyan") return LogForm::Bunyan;
  return std::nullopt;
}

std::string logText(const std::vector<api::LogLine>& records, LogForm form) {
  if (records.empty()) return "\n";
  // A line without tabs belongs to no column and ends every column block
  // above it: the aligner gives it back as it is, and the lines before it
  // are aligned the same whatever follows. So lines are put in place as
  // they are until the first that needs aligning; from there on the rest
  // goes through the aligner as one text. Every line ends with its line
  // break, so nothing is added at the end.
  const api::LogLine* const end = records.data() + records.size();
  std::string t;
  t.reserve(sizeOf(records.data(), end, form));
  adviseHugePages(t.data(), t.capacity());
  Scratch scratch;
  for (const api::LogLine* r = records.data(); r != end; ++r) {
    if (needsAligning(*r, form)) {
      t += alignedLines(r, end, form);
      return t;
    }
    appendLine(t, form, *r, scratch);
  }
  return t;
}

}  // namespace klumo::commands
