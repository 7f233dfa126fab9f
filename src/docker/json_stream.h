// Splits a byte stream of concatenated JSON objects (the Engine's progress
// stream) into whole objects as the bytes arrive, so a long push is shown
// while it runs and never held in memory at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace klumo::docker {

class JsonObjectSplitter {
 public:
  // Appends bytes; returns the objects completed by them, in order. Sets
  // `bad` (and returns what came before) when something other than an object
  // or white space appears between objects.
  std::vector<std::string> feed(std::string_view bytes, bool& bad);
  // True when the stream stopped inside an object.
  bool partial() const { return depth_ > 0; }

 private:
  std::string pending_;  // bytes of the object being read
  size_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace klumo::docker
