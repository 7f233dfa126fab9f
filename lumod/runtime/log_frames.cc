#include "lumod/runtime/log_frames.h"

#include "text/time_parse.h"

namespace lumod::runtime {

std::vector<FrameLine> splitFrames(std::string_view body, int64_t afterNs, size_t* used) {
  std::vector<FrameLine> out;
  size_t pos = 0;
  while (body.size() - pos >= 8) {
    auto byte = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(body[pos + i]));
    };
    uint32_t stream = byte(0);
    uint32_t size = byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7);
    if (body.size() - pos - 8 < size) break;
    std::string_view payload = body.substr(pos + 8, size);
    pos += 8 + size;
    if (stream != 1 && stream != 2) continue;
    while (!payload.empty()) {
      auto nl = payload.find('\n');
      std::string_view line = payload.substr(0, nl);
      payload = nl == std::string_view::npos ? std::string_view() : payload.substr(nl + 1);
      auto space = line.find(' ');
      if (space == std::string_view::npos) continue;
      auto at = klumo::text::parseRFC3339(line.substr(0, space));
      if (at.err || at.value.unixNano() <= afterNs) continue;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      out.push_back({stream == 1 ? "stdout" : "stderr", at.value.unixNano(),
                     std::string(line.substr(space + 1))});
    }
  }
  if (used != nullptr) *used = pos;
  return out;
}

}  // namespace lumod::runtime
