// What `log` prints: one line per found record, in one of four forms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/found_logs.h"
#include "text/json_text.h"

namespace klumo::commands {

// The forms `--show` names (case-sensitive):
//   simple  the message alone
//   detail  timestamp=T type=Y instance_id=I message=M
//   json    the record as JSON
//   bunyan  the record re-coded in the bunyan layout, as JSON
enum class LogForm { Simple, Detail, Json, Bunyan };

// The four names, in the order above.
const std::vector<std::string>& logFormNames();

// nullopt for any name but those four.
std::optional<LogForm> logFormOf(std::string_view show);

// The records in `form`, aligned and ending in one line break (one empty
// line for none): the command's whole output, printed only once the whole
// answer has been read. A search may find a hundred thousand records, so lines that need no
// aligning (in the JSON forms, none does) are put in place as they are made; only from the first
// line with a tab on does the rest go through the aligner.
std::string logText(const std::vector<api::LogLine>& records, LogForm form);

// logText made while the answer is still being read: given to the search as
// its sink, it puts each line in place as it arrives, so that little is left
// to do once the transfer ends. finish() gives what logText gives for the
// lines added since the last reset; write() hands the same text on in pieces
// that end at line breaks.
//
// The answer is not kept: a line's texts last only while it is added. So the
// builder keeps the listing itself, which is shorter than the answer (a
// simple line is the message alone), and, from the first line that needs
// aligning on, the lines as they are before aligning.
class LogTextBuilder final : public api::LineSink {
 public:
  explicit LogTextBuilder(LogForm form);

  void expect(std::size_t bytes) override;
  void add(const api::LogLine& line) override;
  void addAll(std::span<const api::LogLine> lines) override;
  void reset() override;

  std::string finish() &&;
  // Gives the listing to `out` in pieces of about `piece` bytes (a longer
  // line is a piece of its own); each ends with a line break.
  static constexpr std::size_t kPiece = 256 * 1024;
  void write(const std::function<void(std::string_view)>& out, std::size_t piece = kPiece) &&;

  // Room for a listing of `bytes`, made once.
  void reserve(std::size_t bytes);

 private:
  // Whether `line` goes straight into the listing: nothing before it needs
  // aligning, and nor does it.
  bool inPlace(const api::LogLine& line) const;

  LogForm form_;
  // The lines before the first that needs aligning.
  std::string t_;
  // The lines from the first that needs aligning on, aligned at the end.
  std::string toAlign_;
  bool any_ = false;
  // Reused from line to line by the JSON forms.
  text::JsonWriter writer_;
  api::Record record_;
};

}  // namespace klumo::commands
