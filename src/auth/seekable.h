// A request body held in memory, so that it can be read once for the MAC
// and once more for sending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/body.h"
#include "http/request.h"

namespace klumo::auth {

// The largest body that is buffered: 16 MiB.
constexpr int64_t MaxBodyLength = 16 * 1024 * 1024;

// "no body" and "too large body".
extern const Error ErrNoBody;
extern const Error ErrTooLargeBody;

// A body whose not yet read bytes are at hand and which can start over.
// (Every body here can be closed, so it is a SeekableCloser as well.)
class Seekabler : public http::Body {
 public:
  // The bytes not read yet, without copying.
  virtual std::string_view Bytes() const = 0;
  virtual void SeekToBegin() = 0;
};
using SeekableCloser = Seekabler;

// Bytes in memory and a read offset. Copies share the bytes.
class Reader : public Seekabler {
 public:
  explicit Reader(std::shared_ptr<const std::string> bytes,
                  std::shared_ptr<http::Body> previous = nullptr);
  explicit Reader(std::string bytes)
      : Reader(std::make_shared<const std::string>(std::move(bytes))) {}

  // Bytes left to read: 0 when the offset is at or past the end.
  size_t Len() const;
  std::string_view Bytes() const override;
  void SeekToBegin() override { off_ = 0; }
  // Copies what fits and advances; returns 0 at the end (and for an empty
  // buffer).
  Result<size_t> Read(char* buf, size_t n) override;
  // whence 0, 1, 2: from the start, the offset, the end. A position past the
  // end is clamped to the end; a negative one or another whence fails.
  Result<int64_t> Seek(int64_t offset, int whence);
  // Closes the body this one replaced, if any.
  void Close() override;

  const std::shared_ptr<const std::string>& shared() const { return bytes_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t off_ = 0;
  std::shared_ptr<http::Body> previous_;
};

// A Seekabler over the whole body of `req`. A body that already is one is
// used as it is; any other is read into memory (see ReadAll) and replaced by
// a Reader over the bytes.
Result<Seekabler*> New(http::Request& req);

// The body's bytes, by the declared length: above MaxBodyLength fails with
// ErrTooLargeBody before reading; a positive length reads exactly that many
// bytes; 0 fails with ErrNoBody; an undeclared length reads at most
// MaxBodyLength bytes, and on more fails with ErrTooLargeBody after putting
// back a body that yields everything again.
Result<std::string> ReadAll(http::Request& req);

}  // namespace klumo::auth
