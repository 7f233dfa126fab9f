// The records of a log search as the client hands them on. An answer may
// hold a million records, so it is never held whole: its records are read
// as it arrives and handed on one by one to a LineSink, which keeps what it
// needs of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/records.h"
#include "base/error.h"
#include "http/body.h"

namespace klumo::api {

// One log line: the texts of a Record.
struct LogLine {
  std::string_view InstanceID;
  std::string_view Message;
  std::string_view Timestamp;
  std::string_view Type;
  // Known to hold no control character (no tab, no form feed): nothing to
  // align. False when not known.
  bool Plain = false;
};

// The lines and what they point into, kept together: moving it moves no
// text.
class FoundLogs {
 public:
  std::vector<LogLine> lines;

  // Keeps `storage` as long as this.
  void keep(std::shared_ptr<const void> storage) { kept_.push_back(std::move(storage)); }
  // Adds a copy of `line`, whose texts this keeps. Elements of a deque stay
  // where they are as it grows or moves.
  void add(const LogLine& line);

 private:
  std::vector<std::shared_ptr<const void>> kept_;
  std::deque<std::string> owned_;
};

// Lines that point into `ret`'s records, which they keep.
FoundLogs linesOf(LogSearchRet ret);

// Takes the lines of an answer one by one as they are read, so that work on
// them overlaps the rest of the transfer and the answer itself need not be
// kept: a line's texts last only until add() returns.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // The answer's announced size in bytes (0 when unknown), before its first
  // line.
  virtual void expect(std::size_t bytes) = 0;
  virtual void add(const LogLine& line) = 0;
  // Lines read together, in order; by default added one by one.
  virtual void addAll(std::span<const LogLine> lines) {
    for (const LogLine& l : lines) add(l);
  }
  // The lines given so far are not the answer's: the lines that follow are.
  virtual void reset() = 0;
};

// The largest log search answer read: a user may ask for a million records
// and more, and each may carry a long message. Every other answer keeps
// rpc::MaxResponseBody.
constexpr std::size_t MaxLogSearchBody = std::size_t{1} << 30;

// Records are read in slices of about this many bytes.
constexpr std::size_t kLogSearchSlice = 256 * 1024;

// Reads a log search answer from `body` to its end, `length` its announced
// length (-1 when unknown): the records shape by the quick reader
// (api/log_search_fast.h), anything else by the general reader, with its
// rules and its error texts. With a sink, the sink is given the lines and
// `out` stays empty; without one, `out` holds copies of them. On a failure
// the lines given are to be dropped. Tests make `slice` small, so that the
// general reader takes over anywhere.
Error readFoundLogs(http::Body& body, int64_t length, FoundLogs& out, LineSink* sink = nullptr,
                    std::size_t slice = kLogSearchSlice);
// The same over bytes in memory.
Error readFoundLogs(std::string_view body, FoundLogs& out, LineSink* sink = nullptr);

}  // namespace klumo::api
