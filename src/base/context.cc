#include "base/context.h"

namespace klumo {

Ctx Context::Background() {
  static const Ctx root(new Context());
  return root;
}

std::shared_ptr<Context> Context::WithCancel(const Ctx& parent) {
  std::shared_ptr<Context> c(new Context());
  c->parent_ = parent ? parent : Background();
  return c;
}

std::shared_ptr<Context> Context::WithTimeout(const Ctx& parent, Clock::duration timeout) {
  auto c = WithCancel(parent);
  c->deadline_ = Clock::now() + timeout;
  return c;
}

Ctx Context::WithValue(const Ctx& parent, const void* key, std::shared_ptr<const void> value) {
  std::shared_ptr<Context> c(new Context());
  c->parent_ = parent ? parent : Background();
  c->key_ = key;
  c->value_ = std::move(value);
  return c;
}

void Context::cancel() const { cancelled_.store(true, std::memory_order_release); }

Error Context::err() const {
  // Cancellation of the nearest context wins over an ancestor's deadline, as
  // both would be reported by whichever fired first; checking in chain order
  // is close enough and never reports a live context as done.
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->cancelled_.load(std::memory_order_acquire)) return makeError<ContextError>(false);
    if (c->deadline_ && Clock::now() >= *c->deadline_) return makeError<ContextError>(true);
  }
  return Error();
}

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::optional<Clock::time_point> best;
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->deadline_ && (!best || *c->deadline_ < *best)) best = c->deadline_;
  }
  return best;
}

std::shared_ptr<const void> Context::value(const void* key) const {
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->key_ == key && c->value_) return c->value_;
  }
  return nullptr;
}

}  // namespace klumo
