#include "base/arriving_text.h"

#include "base/huge_pages.h"

namespace klumo {

// The room is left uninitialised: every byte is written once, by the
// receiver, before it is read.
ArrivingText::ArrivingText(std::size_t capacity)
    : buf_(allocateForHugePages(capacity)), capacity_(capacity) {}

void ArrivingText::commit(std::size_t n) {
  received_ += n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    visible_ = received_;
  }
  cv_.notify_one();
}

void ArrivingText::finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
  }
  cv_.notify_all();
}

std::size_t ArrivingText::waitBeyond(std::size_t seen) const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return visible_ > seen || finished_; });
  return visible_;
}

std::string_view ArrivingText::whole() const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return finished_; });
  return {buf_.get(), visible_};
}

}  // namespace klumo
