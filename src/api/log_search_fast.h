// The quick reader of log search answers, which may hold a million records:
//   {"records":[{"instance_id":"..","message":"..","timestamp":"..","type":".."},...]}
// in any layout and member order. simdjson's On Demand parser reads the
// records straight into lines that point into the received body, without
// building a document first, a slice of records at a time while the body
// arrives: the parser's room stays small and is used again, and reading
// overlaps the transfer. The caller keeps the body as long as the lines.
#pragma once

#include <cstddef>

#include "api/found_logs.h"
#include "rpc/answer_body.h"

namespace klumo::api {

// The spare bytes the reader needs after an answer's last byte.
constexpr std::size_t kLogSearchPadding = 64;

// True when `body` holds that shape and `out` now holds its lines: an object
// whose only member is "records", an array of objects whose members are
// those four names at most once each, all with text values; JSON white
// space anywhere; nothing after the object but white space. False for
// anything else (other members, null, numbers, invalid JSON or UTF-8, ...):
// `out` is then unspecified and the general reader must decide, which keeps
// every rule and every error text in one place.
// `sink`, when not null, is given each line as soon as it is read, and
// `out.lines` stays empty. Records are read in slices of about `slice`
// bytes; tests make them small, so that every record boundary is a cut.
constexpr std::size_t kLogSearchSlice = 256 * 1024;
bool decodeLogSearchFast(const rpc::AnswerBody& body, FoundLogs& out, LineSink* sink = nullptr,
                         std::size_t slice = kLogSearchSlice);

}  // namespace klumo::api
