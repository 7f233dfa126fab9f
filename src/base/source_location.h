// The file and line of a call, taken as a default argument the way
// std::source_location is; this form also builds with compilers whose
// standard library lacks a usable std::source_location (clang 14, which the
// fuzzing build uses).
#pragma once

#include <cstdint>

namespace klumo {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }
  constexpr SourceLocation() = default;

  constexpr const char* file_name() const { return file_; }
  constexpr std::uint_least32_t line() const { return line_; }

 private:
  constexpr SourceLocation(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};

}  // namespace klumo
