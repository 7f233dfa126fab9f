// A quick reader for log search answers, which may hold hundreds of
// thousands of records: the plain shape the controller sends,
//   {"records":[{"instance_id":"..","message":"..","timestamp":"..","type":".."},...]}
// is read straight into lines that point into the body, without building a
// JSON document first. The caller keeps the body as long as the lines.
#pragma once

#include <string_view>

#include "api/found_logs.h"

namespace klumo {
class ArrivingText;
}

namespace klumo::api {

// True when `body` is that plain shape and `out` now holds its lines: an
// object whose only member is "records", null or an array of objects whose
// members are those four names at most once each, all with text values; JSON
// white space anywhere; nothing after the object but white space. False for
// anything else (other members, nulls, numbers, invalid JSON or UTF-8, ...):
// `out` is then unspecified and the general reader must decide, which keeps
// every rule and every error text in one place.
// `sink`, when not null, is given each line as soon as it is read, and
// `out.lines` stays empty.
bool decodeLogSearchFast(std::string_view body, FoundLogs& out, LineSink* sink = nullptr);
// The same for a text that is still arriving: the records are read as their
// bytes come, and the answer is known once the text is finished (or as soon
// as the reader gives up).
bool decodeLogSearchFast(const ArrivingText& body, FoundLogs& out, LineSink* sink = nullptr);

}  // namespace klumo::api
