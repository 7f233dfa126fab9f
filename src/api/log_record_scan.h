// The members of a log search record, and the reader of a slice of records
// whose texts hold no escape: the usual case, read in one pass over its
// bytes, without a general JSON parser's work on every token.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Reads slices of records whose texts hold no escape: the usual case.
//
// Records written by one program look alike: the same members in the same
// order, with the same white space between them. So after reading a record
// token by token, the reader keeps its layout (the bytes around its texts,
// as they stand), and reads the next record as that layout with other texts
// where it can: each text's end is first looked for where the record
// before had it, and else found thirty-two bytes at a time, and the bytes
// between two texts are compared at once. A record that differs is read
// token by token, and its layout kept in turn.
class PlainRecordReader {
 public:
  // Reads `slice`, which must be followed by at least 64 readable bytes, as
  // a JSON array of objects whose members are the four names at most once
  // each, all with texts holding no escape: JSON white space anywhere
  // between tokens, and nothing before the "[" or after the "]". On success
  // appends the lines to `out`, their texts pointing into `slice`, and
  // returns true. Returns false for anything else, valid JSON or not,
  // leaving in `out` what it had appended: such a slice is for a full
  // parser to decide.
  bool read(std::string_view slice, std::vector<LogLine>& out);

 private:
  // Bytes of a layout, as they stand.
  struct Literal {
    static constexpr std::size_t kMax = 48;
    // Room past the end, so that the shorter ones are compared in two
    // loads.
    char bytes[kMax + 32] = {};
    std::uint8_t size = 0;
    // A bit for each of the first 32 bytes that is the literal's.
    std::uint32_t lanes = 0;
  };
  // The layout of the last record read token by token: around[0] from its
  // "{" to the first text's opening quote, around[k] from text k-1's
  // closing quote to text k's opening one, around[texts] from the last
  // closing quote to the "}"; field[k] is text k's member. None while
  // texts is negative.
  struct Layout {
    Literal around[5];
    std::string_view LogLine::*field[4] = {};
    // Each text's length in the record that set it, or in the last one
    // where it differed: a guess at the next record's.
    std::size_t guess[4] = {};
    int texts = -1;
  };

  // Whether the bytes at `t`, before `e`, are `l`'s.
  static bool matches(const char* t, const char* e, const Literal& l);
  // The record at `s` read as the layout kept, `s` then moved past its "}";
  // false when it is not laid out so.
  bool asLast(const char*& s, const char* e, LogLine& line);
  // The record at `s` read token by token, `s` then moved past its "}", and
  // its layout kept; false when it is not a record this reader takes.
  bool record(const char*& s, const char* e, LogLine& line);

  Layout layout_;
};

}  // namespace klumo::api
