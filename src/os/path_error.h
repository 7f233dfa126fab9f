// File-system failures as the user sees them: the operation, the path and the
// system's reason ("open /home/me/.klumoctl/.digestauth: permission denied").
// Every file helper of the tool reports through this one form.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace klumo::os {

class PathError : public ErrorBase {
 public:
  PathError(std::string op, std::string path, int errnum)
      : op_(std::move(op)), path_(std::move(path)), errnum_(errnum) {}
  std::string text() const override;
  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  int errnum() const { return errnum_; }

 private:
  std::string op_;
  std::string path_;
  int errnum_;
};

Error pathError(std::string op, std::string path, int errnum);

// A file longer than its reader's limit: "read <path>: file too large".
class TooLargeError : public PathError {
 public:
  TooLargeError(std::string path, uint64_t size);
  // The size found before reading; 0 when the file grew while it was read.
  uint64_t size() const { return size_; }

 private:
  uint64_t size_;
};

Error tooLarge(std::string path, uint64_t size);

// The system's reason for errnum, starting with a lower-case letter
// ("no such file or directory").
std::string errnoText(int errnum);

}  // namespace klumo::os
