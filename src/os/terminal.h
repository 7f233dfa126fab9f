// The terminal (a console on Windows) switched for reading a secret: no echo,
// no line editing, Ctrl-C read as a byte. The previous settings come back
// when the guard goes out of scope, on every path out of the read.
#pragma once

#include <memory>
#include <string>

namespace klumo::os {

class RawInput {
 public:
  explicit RawInput(int fd);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

  // Empty when the switch worked; otherwise the system's reason.
  const std::string& error() const { return error_; }

  struct Saved;  // the settings to restore

 private:
  std::unique_ptr<Saved> saved_;
  std::string error_;
};

}  // namespace klumo::os
