// File-system failures as the user sees them: the operation, the path and the
// system's reason ("open /home/me/.klumoctl/.digestauth: permission denied").
// Every file helper of the tool reports through this one form.
#pragma once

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

// The system's reason for errnum, starting with a lower-case letter
// ("no such file or directory").
std::string errnoText(int errnum);

}  // namespace klumo::os
