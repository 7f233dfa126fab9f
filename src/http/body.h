// Request and response bodies: byte streams read in pieces and closed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"

namespace klumo::http {

// The most a response body takes from the network at a time. What arrives
// while a reader waits goes straight into its room; once the room is full
// the transfer pauses, and only what did not fit of the last piece is kept
// and copied again. A reader with more room waits less often.
constexpr size_t kReceivePiece = 256 * 1024;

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
// The same, room made first for the `expected` bytes a response announced
// (its Content-Length; -1 when unknown), up to a bound, so that a large
// answer is not copied as it grows and an announced size alone cannot
// exhaust memory. A body longer than `limit` bytes fails with
// "http: body larger than <limit> bytes" as soon as the limit is passed.
Result<std::string> readAll(Body& body, int64_t expected, size_t limit = SIZE_MAX);

// "http: body larger than <limit> bytes".
Error bodyTooLarge(size_t limit);

// `body` as it comes, for a reader that takes it piece by piece: once more
// than `limit` bytes would come, a read fails with bodyTooLarge instead.
// The first failure of a read is kept.
class LimitedBody : public Body {
 public:
  LimitedBody(Body& body, size_t limit) : body_(body), limit_(limit) {}
  Result<size_t> Read(char* buf, size_t n) override;
  const Error& failure() const { return err_; }

 private:
  Result<size_t> next(char* buf, size_t n);

  Body& body_;
  size_t limit_;
  size_t seen_ = 0;
  Error err_;
};

// Reads `body` to its end (or `limit` bytes of it), discarding the bytes,
// then closes it. A body read to its end leaves its connection free for the
// next request; one cut short closes the connection.
void drainAndClose(Body& body, size_t limit = SIZE_MAX);

}  // namespace klumo::http
