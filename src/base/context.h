// A cancellable context, as every controller and Engine operation takes one:
// it carries a deadline, a cancel switch and values (the request logger).
// Contexts form a tree; a child is done when it or any ancestor is.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"

namespace klumo {

// The error a done context reports: "context canceled" or
// "context deadline exceeded".
class ContextError : public ErrorBase {
 public:
  explicit ContextError(bool deadline) : deadline_(deadline) {}
  std::string text() const override {
    return deadline_ ? "context deadline exceeded" : "context canceled";
  }
  bool deadlineExceeded() const { return deadline_; }

 private:
  bool deadline_;
};

class Context;
using Ctx = std::shared_ptr<const Context>;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The empty root: never done, no values.
  static Ctx Background();
  // A child that is done once `cancel()` is called on it (or its parent is done).
  static std::shared_ptr<Context> WithCancel(const Ctx& parent);
  // A child that is also done when `timeout` has passed.
  static std::shared_ptr<Context> WithTimeout(const Ctx& parent, Clock::duration timeout);
  // A child carrying `value` under `key` (any object's address serves as a key).
  static Ctx WithValue(const Ctx& parent, const void* key, std::shared_ptr<const void> value);

  // Cancels this context and every context derived from it. Safe from any
  // thread; the first call wins, later ones do nothing.
  void cancel() const;

  // Empty while the context is live; otherwise the reason it is done.
  Error err() const;
  bool done() const { return static_cast<bool>(err()); }

  // The earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> deadline() const;

  // The nearest value stored under `key`, or nullptr.
  std::shared_ptr<const void> value(const void* key) const;

 private:
  Context() = default;

  Ctx parent_;
  mutable std::atomic<bool> cancelled_{false};
  std::optional<Clock::time_point> deadline_;
  const void* key_ = nullptr;
  std::shared_ptr<const void> value_;
};

}  // namespace klumo
