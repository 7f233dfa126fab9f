// The records of a log search as the client hands them on. An answer may
// hold a hundred thousand records, so a line's texts point into the
// answer's own bytes instead of being copied out of them: far less memory to
// touch, and no allocation per record.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/records.h"
#include "base/error.h"
#include "rpc/answer_body.h"

namespace klumo::api {

// One log line: the texts of a Record.
struct LogLine {
  std::string_view InstanceID;
  std::string_view Message;
  std::string_view Timestamp;
  std::string_view Type;
};

// The lines and what they point into, kept together: moving it moves no
// text.
class FoundLogs {
 public:
  std::vector<LogLine> lines;

  // Keeps `storage` as long as this.
  void keep(std::shared_ptr<const void> storage) { kept_.push_back(std::move(storage)); }
  // A text made while reading (one with escapes), kept as long as this.
  // Elements of a deque stay where they are as it grows or moves.
  std::string_view own(std::string text) { return owned_.emplace_back(std::move(text)); }

 private:
  std::vector<std::shared_ptr<const void>> kept_;
  std::deque<std::string> owned_;
};

// Lines that point into `ret`'s records, which they keep.
FoundLogs linesOf(LogSearchRet ret);

// Takes the lines of an answer one by one as they are read, on the reading
// thread, so that work on them overlaps the rest of the transfer and no
// list of them is made: with a sink, FoundLogs::lines stays empty, and the
// FoundLogs keeps what the lines point into.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // The answer's size in bytes, before its first line.
  virtual void expect(std::size_t bytes) = 0;
  virtual void add(const LogLine& line) = 0;
  // The lines given so far are not the answer's: it is being read again
  // another way, whose lines follow.
  virtual void reset() = 0;
};

// The largest log search answer read: a user may ask for a million records
// and more, and each may carry a long message. Every other answer keeps
// rpc::MaxResponseBody.
constexpr std::size_t MaxLogSearchBody = std::size_t{1} << 30;

// A log search answer: the records shape is read by the quick reader
// (api/log_search_fast.h) into lines that point into the body, which they
// keep; anything else by the general reader, with its rules and its error
// texts. The first form copies `body`; the second reads a received body,
// with the reader's padding after it, in place. `sink` may be null.
Error readFoundLogs(std::string_view body, FoundLogs& out, LineSink* sink = nullptr);
Error readFoundLogs(std::shared_ptr<const rpc::AnswerBody> body, FoundLogs& out,
                    LineSink* sink = nullptr);

}  // namespace klumo::api
