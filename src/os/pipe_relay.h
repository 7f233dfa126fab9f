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
  // pipe as an address names it ("//./pipe/docker_engine"). Opening makes
  // only the loopback end and does not look for the pipe, so a missing one
  // is met by the first request. Fails on systems without named pipes.
  static Result<std::shared_ptr<PipeRelay>> open(const std::string& pipe);
  ~PipeRelay();
  PipeRelay(const PipeRelay&) = delete;
  PipeRelay& operator=(const PipeRelay&) = delete;

  // "127.0.0.1:PORT".
  const std::string& address() const { return address_; }

  // Whether the pipe is there now, with an instance free or busy. A name
  // that is no pipe's ("./pipe/x") is not there. A server makes each
  // instance as the last one is taken, so a moment with none is waited out
  // (up to a second) before the answer is no.
  bool present() const;

  struct State;

 private:
  PipeRelay() = default;
  std::unique_ptr<State> state_;
  std::string address_;
};

}  // namespace klumo::os
