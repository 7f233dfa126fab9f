// Request and response bodies: byte streams read in pieces and closed once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"

namespace klumo::http {

class Body {
 public:
  virtual ~Body() = default;
  // Reads up to `n` bytes into `buf`. Returns the count; 0 with no error
  // means the end of the data (for n > 0).
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Releases what the body holds; reading afterwards fails. Closing twice
  // is harmless.
  virtual void Close() {}
};

// A body over bytes held in memory.
std::shared_ptr<Body> stringBody(std::string bytes);

// Reads `body` to its end. On a read error, returns what was read so far
// together with the error.
Result<std::string> readAll(Body& body);

// Reads `body` to its end, discarding the bytes, then closes it, so that the
// connection under it can carry the next request.
void drainAndClose(Body& body);

}  // namespace klumo::http
