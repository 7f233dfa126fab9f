// A named pipe of this machine (the Docker Engine's on Windows) reached
// through a loopback TCP address: each connection made to the address is
// carried, byte for byte both ways, over a fresh connection of the pipe. So
// the one HTTP client serves sockets and pipes alike.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace klumo::os {

class PipeRelay {
 public:
  // pipe as an address names it ("//./pipe/docker_engine"). Fails when no
  // such pipe exists, and on systems without named pipes.
  static Result<std::shared_ptr<PipeRelay>> open(const std::string& pipe);
  ~PipeRelay();
  PipeRelay(const PipeRelay&) = delete;
  PipeRelay& operator=(const PipeRelay&) = delete;

  // "127.0.0.1:PORT".
  const std::string& address() const { return address_; }

  struct State;

 private:
  PipeRelay() = default;
  std::unique_ptr<State> state_;
  std::string address_;
};

}  // namespace klumo::os
