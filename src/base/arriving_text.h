// A text that one thread receives while another reads it from the front, so
// that reading a large answer overlaps with its transfer. Its room is made
// once, for the length announced up front: bytes never move once they have
// arrived, and the reader uses them while the rest is still coming.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/huge_pages.h"

namespace klumo {

class ArrivingText {
 public:
  explicit ArrivingText(std::size_t capacity);
  ArrivingText(const ArrivingText&) = delete;
  ArrivingText& operator=(const ArrivingText&) = delete;

  // The receiving side: where the next bytes go and how many still fit;
  // commit() makes the `n` bytes written there visible to the reader.
  char* tail() { return buf_.get() + received_; }
  std::size_t room() const { return capacity_ - received_; }
  void commit(std::size_t n);
  // No more bytes will come: the text is complete, or its transfer failed.
  void finish();

  // The reading side: waits until more than `seen` bytes have arrived or
  // the text is finished, and returns how many have arrived. The first that
  // many bytes at data() stay as they are.
  std::size_t waitBeyond(std::size_t seen) const;
  const char* data() const { return buf_.get(); }
  std::size_t capacity() const { return capacity_; }
  // Waits until the text is finished; all of it.
  std::string_view whole() const;

 private:
  HugePagesBuffer buf_;
  std::size_t capacity_;
  std::size_t received_ = 0;  // the receiver's own count
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::size_t visible_ = 0;  // guarded by mu_
  bool finished_ = false;    // guarded by mu_
};

}  // namespace klumo
