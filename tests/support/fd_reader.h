// The bytes of a descriptor one read at a time, nothing read ahead: a
// terminal's input as a prompt reads it.
#pragma once

#include <unistd.h>

#include "base/byte_streams.h"

namespace klumo::testing {

class FdReader final : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  int get() override {
    unsigned char c = 0;
    return ::read(fd_, &c, 1) == 1 ? c : -1;
  }

 private:
  int fd_;
};

}  // namespace klumo::testing
