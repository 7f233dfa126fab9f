#include "rpc/answer_body.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace klumo::rpc {

namespace {

// Reads go straight into the room, this much at most at a time.
constexpr std::size_t kReadPiece = 256 * 1024;
// Where a body of unknown length starts; it doubles from there.
constexpr std::size_t kFirstRoom = 64 * 1024;

klumo::Error tooLarge(std::size_t limit) {
  return newError("http: body larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

// Left uninitialised: every byte is written once, by the receiver, before
// it is read; only the padding is cleared. A large body is in huge pages: on
// a fresh 4 KiB page the fault costs more than reading the page does.
AnswerBody::AnswerBody(std::size_t size, std::size_t padding)
    : room_(allocateForHugePages(size + padding)), size_(size), padding_(padding) {
  std::memset(room_.get() + size_, 0, padding_);
}

void AnswerBody::grow(std::size_t size) {
  HugePagesBuffer room = allocateForHugePages(size + padding_);
  if (received_ > 0) std::memcpy(room.get(), room_.get(), received_);
  room_ = std::move(room);
  size_ = size;
  std::memset(room_.get() + size_, 0, padding_);
}

void AnswerBody::commit(std::size_t n) {
  received_ += n;
  {
    std::lock_guard<std::mutex> lock(mu_);
    visible_ = received_;
  }
  cv_.notify_one();
}

void AnswerBody::finish() {
  // What never came is not part of the body; the padding follows what did.
  std::memset(room_.get() + received_, 0, size_ - received_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
  }
  cv_.notify_all();
}

std::size_t AnswerBody::waitBeyond(std::size_t seen) const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return visible_ > seen || finished_; });
  return visible_;
}

std::string_view AnswerBody::whole() const {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return finished_; });
  return {room_.get(), visible_};
}

Result<std::shared_ptr<const AnswerBody>> AnswerBody::receive(http::Body& body, int64_t length,
                                                              std::size_t limit,
                                                              std::size_t padding) {
  if (length >= 0 && static_cast<uint64_t>(length) > limit) return tooLarge(limit);
  const bool known = length >= 0;
  auto a = std::make_shared<AnswerBody>(
      known ? static_cast<std::size_t>(length) : std::min(kFirstRoom, limit), padding);
  for (;;) {
    if (a->room() == 0) {
      // The transport hands out no more than an announced length.
      if (known) break;
      if (a->received_ >= limit) {
        // One more byte tells whether the body is longer than the limit.
        char probe;
        auto r = body.Read(&probe, 1);
        if (r.err) return r.err;
        if (r.value == 0) break;
        return tooLarge(limit);
      }
      a->grow(std::min(a->received_ * 2, limit));
    }
    auto r = body.Read(a->tail(), std::min(a->room(), kReadPiece));
    if (r.err) return r.err;
    if (r.value == 0) break;
    a->commit(r.value);
  }
  a->finish();
  // The room past a body of unknown length holds zeros: it is padding too.
  a->size_ = a->received_;
  return std::shared_ptr<const AnswerBody>(std::move(a));
}

std::shared_ptr<const AnswerBody> AnswerBody::copyOf(std::string_view bytes, std::size_t padding) {
  auto a = std::make_shared<AnswerBody>(bytes.size(), padding);
  if (!bytes.empty()) std::memcpy(a->tail(), bytes.data(), bytes.size());
  a->commit(bytes.size());
  a->finish();
  return a;
}

}  // namespace klumo::rpc
