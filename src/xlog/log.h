// The process-wide leveled logger: every line gets date, time, request id,
// level tag and source position in front, and is written in one piece under
// a lock so that lines from several threads never interleave.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/source_location.h"

namespace klumo::xlog::log {

enum : int { Ldebug = 0, Linfo = 1, Lwarn = 2, Lerror = 3, Lpanic = 4, Lfatal = 5 };

// Header parts, a set of bits.
enum : int {
  Ldate = 1,
  Ltime = 2,
  Lmicroseconds = 4,
  Llongfile = 8,
  Lshortfile = 16,
  Lmodule = 32,  // with Lshortfile: the path below the last "/src/"
  Llevel = 64,
  LstdFlags = Ldate | Ltime | Lmicroseconds | Lshortfile | Lmodule | Llevel,  // 119
};

// Where finished lines go; one call per line.
using Writer = std::function<Error(std::string_view)>;

// A writer onto a file descriptor, retrying short writes.
Writer fdWriter(int fd);

class Logger {
 public:
  Logger(Writer out, std::string prefix, int flag, int level = Linfo);

  // Writes one line for `text` at `level`, attributed to `where`, unless
  // `level` is below the threshold. Returns the destination's error.
  Error Output(std::string_view reqId, int level, const SourceLocation& where,
               std::string_view text);

  void SetOutputLevel(int level);
  int level() const;
  void SetOutput(Writer out);
  // Lines written per level so far.
  std::array<uint64_t, 6> levelStats() const;

 private:
  mutable std::mutex mu_;
  std::string prefix_;
  int flag_;
  int level_;
  Writer out_;
  std::string buf_;
  std::array<uint64_t, 6> levelStats_{};
};

// Standard error, no prefix, LstdFlags, threshold info.
Logger& Std();
void SetOutputLevel(int level);

// The source position as a line shows it under `flag`.
std::string sourceFile(std::string_view path, int flag);

}  // namespace klumo::xlog::log
