#include "docker/json_stream.h"

namespace klumo::docker {

std::vector<std::string> JsonObjectSplitter::feed(std::string_view bytes, bool& bad) {
  std::vector<std::string> done;
  bad = false;
  for (char c : bytes) {
    if (depth_ == 0) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      if (c != '{') {
        bad = true;
        return done;
      }
    }
    pending_.push_back(c);
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      continue;
    }
    if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if ((c == '}' || c == ']') && --depth_ == 0) {
      done.push_back(std::move(pending_));
      pending_.clear();
    }
  }
  return done;
}

}  // namespace klumo::docker
