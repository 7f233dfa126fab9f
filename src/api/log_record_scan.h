// The members of a log search record, and the one-pass reader of a slice of
// records that holds no escape: the usual case, read without a general JSON
// parser's two passes over the bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "api/found_logs.h"

namespace klumo::api {

// A record member, with its bit in the set of members seen.
struct LogMember {
  std::string_view name;
  std::string_view LogLine::*field;
  unsigned bit;
};

// JSON's white space between tokens.
inline bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The member a key stands for, from the byte after its opening quote, as
// it is written (a key with escapes matches none); null for none. Reads up
// to 12 bytes, which must be readable.
const LogMember* logMemberNamed(const char* key);

// Reads `slice`, which must be followed by at least 16 readable bytes, as a
// JSON array of objects whose members are the four names at most once each,
// all with texts holding no escape: JSON white space anywhere between
// tokens, and nothing before the "[" or after the "]". On success appends
// the lines to `out`, their texts pointing into `slice`, and returns true.
// Returns false for anything else, valid JSON or not, leaving in `out` what
// it had appended: such a slice is for a full parser to decide.
bool readPlainLogRecords(std::string_view slice, std::vector<LogLine>& out);

}  // namespace klumo::api
