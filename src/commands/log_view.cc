#include "commands/log_view.h"

#include <string>

#include "api/json_write.h"
#include "text/bunyan.h"
#include "text/json_text.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

// Lines are handed out once this much is made.
constexpr std::size_t kPiece = std::size_t{64} << 10;

void appendLine(std::string& t, LogForm form, const api::Record& r, text::JsonWriter& scratch) {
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
      text::appendJson(t, scratch, r);
      break;
    case LogForm::Bunyan:
      text::appendJson(t, scratch, text::recode_bunyan(r.InstanceID, r.Message, r.Timestamp, r.Type));
      break;
  }
  t += '\n';
}

// Whether a line of `r` in `form` holds something to align. JSON escapes
// every control character, so its lines never do.
bool needsAligning(const api::Record& r, LogForm form) {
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

// The lines of [first, last) at once, for the aligner, which sizes each
// column by all the lines it spans.
std::string alignedLines(const api::Record* first, const api::Record* last, LogForm form) {
  std::size_t size = 0;
  for (const api::Record* r = first; r != last; ++r) {
    size += r->Message.size() + 1;
    if (form != LogForm::Simple) size += r->InstanceID.size() + r->Timestamp.size() + r->Type.size() + 100;
  }
  std::string t;
  t.reserve(size);
  text::JsonWriter scratch;
  for (const api::Record* r = first; r != last; ++r) appendLine(t, form, *r, scratch);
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

void writeLogLines(const std::vector<api::Record>& records, LogForm form,
                   const std::function<void(std::string_view)>& write) {
  if (records.empty()) {
    write("\n");
    return;
  }
  // A line without tabs belongs to no column and ends every column block
  // above it: the aligner gives it back as it is, and the lines before it
  // are aligned the same whatever follows. So lines go out as they are
  // until the first that needs aligning; from there on the rest goes
  // through the aligner as one text. Every line ends with its line break,
  // so nothing is added at the end.
  std::string piece;
  piece.reserve(kPiece + kPiece / 4);
  text::JsonWriter scratch;
  const api::Record* const end = records.data() + records.size();
  for (const api::Record* r = records.data(); r != end; ++r) {
    if (needsAligning(*r, form)) {
      if (!piece.empty()) write(piece);
      write(alignedLines(r, end, form));
      return;
    }
    appendLine(piece, form, *r, scratch);
    if (piece.size() >= kPiece) {
      write(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) write(piece);
}

}  // namespace klumo::commands
