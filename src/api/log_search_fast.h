// The quick reader of log search answers, which may hold a million records:
//   {"records":[{"instance_id":"..","message":"..","timestamp":"..","type":".."},...]}
// in any layout and member order. The answer is read as it arrives into one
// window of reused room, a slice of records at a time, each slice read in
// place and its lines handed on before the window moves on: a slice whose
// texts hold no escape by the reader of api/log_record_scan.h, any other by
// simdjson's On Demand parser. Neither the answer nor a parser's room is
// ever held whole, so the same warm memory serves the whole transfer.
#pragma once

#include <cstddef>
#include <string>

#include "api/found_logs.h"
#include "base/error.h"
#include "http/body.h"

namespace klumo::api {

// Where the quick reader left an answer that is not the shape it vouches
// for: the general reader takes it from there.
struct LogSearchRest {
  // The whole answer was read and all its lines given.
  bool done = false;
  // The transfer failed: what was read counts for nothing.
  Error err;
  // Whether the reader got into the records at all: when not, `text` is
  // the whole answer. When it did, `given` records were handed on and the
  // answer's first `at` bytes are gone: they were the opening, up to the
  // records' "[", and those records, with a comma after the last
  // (`afterComma`) when any. `lines` counts the line breaks among those
  // bytes and `column` the bytes after the last.
  bool started = false;
  std::size_t given = 0;
  bool afterComma = false;
  std::size_t at = 0;
  std::size_t lines = 0;
  std::size_t column = 0;
  // The answer from there to its end.
  std::string text;
};

// Reads `body` to its end, giving `sink` each line as soon as its slice is
// read. Done when the answer is an object whose only member is "records",
// an array of objects whose members are those four names at most once
// each, all with text values; JSON white space anywhere, nothing after the
// object but white space. Anything else (other members, null, numbers,
// invalid JSON or UTF-8, ...) is left, from the last slice read, to the
// general reader, which keeps every rule and every error text in one
// place. Records are read in slices of about `slice` bytes; tests make them
// small, so that every record boundary is a cut.
LogSearchRest readLogSearchFast(http::Body& body, LineSink& sink,
                                std::size_t slice = kLogSearchSlice);

}  // namespace klumo::api
