// The Engine's log answer for a container without a terminal: frames of an
// 8-byte header (stream 1 = stdout, 2 = stderr, then the payload size, big
// endian, in bytes 4 to 7) and the payload, here "TIMESTAMP TEXT\n" lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumod::runtime {

struct FrameLine {
  const char* type;  // "stdout" or "stderr"
  int64_t atNs;      // the Engine's timestamp, nanoseconds since 1970
  std::string text;  // without the timestamp and the line break
};

// The lines of `body` stamped after `afterNs`. A line without a readable
// timestamp and a frame cut short at the end are left out; `used`, when
// given, receives the bytes of the whole frames read, so a stream read in
// pieces keeps the rest for the next piece.
std::vector<FrameLine> splitFrames(std::string_view body, int64_t afterNs, size_t* used = nullptr);

}  // namespace lumod::runtime
