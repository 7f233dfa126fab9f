// The body of an answer that may be very large (a log search of a million
// records), received once into one piece of room that its reader may keep
// and point into, so that it is never copied. The reader may read it from
// the front while the rest still arrives on another thread: bytes never move
// once they have arrived. Readers that look at many bytes at a time may read
// a few bytes past the end: that room is made with it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "http/body.h"
#include "os/huge_pages.h"

namespace klumo::rpc {

class AnswerBody {
 public:
  // Room for `size` bytes and `padding` more, which hold zeros.
  AnswerBody(std::size_t size, std::size_t padding);
  AnswerBody(const AnswerBody&) = delete;
  AnswerBody& operator=(const AnswerBody&) = delete;

  // The receiving side: where the next bytes go and how many still fit;
  // commit() makes the `n` bytes written there visible to the reader.
  char* tail() { return room_.get() + received_; }
  std::size_t room() const { return size_ - received_; }
  void commit(std::size_t n);
  // No more bytes will come: the body is complete, or its transfer failed.
  void finish();

  // The reading side: waits until more than `seen` bytes have arrived or
  // the body is finished, and returns how many have arrived. The first that
  // many bytes at data() stay as they are, and at least the padding after
  // the room is readable.
  std::size_t waitBeyond(std::size_t seen) const;
  const char* data() const { return room_.get(); }
  // The room made for the bytes: the announced length, or once it is
  // received, the length of a body whose length was not announced.
  std::size_t capacity() const { return size_; }
  // Waits until the body is finished; all of it.
  std::string_view whole() const;

  // Receives `body` to its end on this thread. `length` is the announced
  // length (-1 when unknown); a body longer than `limit` fails with
  // "http: body larger than <limit> bytes", one announced longer before any
  // byte is read. On a read error, the error.
  static Result<std::shared_ptr<const AnswerBody>> receive(http::Body& body, int64_t length,
                                                           std::size_t limit, std::size_t padding);
  // A complete body holding a copy of `bytes`.
  static std::shared_ptr<const AnswerBody> copyOf(std::string_view bytes, std::size_t padding);

 private:
  // Room for `size` bytes and the padding, the first `received_` kept.
  void grow(std::size_t size);

  HugePagesBuffer room_;
  std::size_t size_;
  std::size_t padding_;
  std::size_t received_ = 0;  // the receiver's own count
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::size_t visible_ = 0;  // guarded by mu_
  bool finished_ = false;    // guarded by mu_
};

}  // namespace klumo::rpc
