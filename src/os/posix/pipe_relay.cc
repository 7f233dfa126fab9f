#include "os/pipe_relay.h"

namespace klumo::os {

struct PipeRelay::State {};

Result<std::shared_ptr<PipeRelay>> PipeRelay::open(const std::string&) {
  return newError("named pipe addresses (npipe://) can only be used on Windows");
}

PipeRelay::~PipeRelay() = default;

bool PipeRelay::present() const { return false; }

}  // namespace klumo::os
