// Errors are values. An Error is a shared handle to an immutable error object
// (or nothing, meaning success); Result<T> carries a value together with an
// Error, the way every operation of this tool returns both.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace klumo {

// The polymorphic error object. Kinds that callers ask for (HTTPError,
// evonCliError, ErrorInfo, ...) derive from it; `cause()` lets a wrapping
// error expose the error it wraps, so `as<T>()` finds kinds underneath.
class ErrorBase {
 public:
  virtual ~ErrorBase() = default;
  virtual std::string text() const = 0;
  virtual const ErrorBase* cause() const { return nullptr; }
};

class Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorBase> impl) : impl_(std::move(impl)) {}

  explicit operator bool() const { return impl_ != nullptr; }
  // The error's text; empty for no error.
  std::string text() const { return impl_ ? impl_->text() : std::string(); }

  // The first error of kind T in the chain of causes, or nullptr.
  template <class T>
  const T* as() const {
    for (const ErrorBase* e = impl_.get(); e != nullptr; e = e->cause()) {
      if (auto* t = dynamic_cast<const T*>(e)) return t;
    }
    return nullptr;
  }
  template <class T>
  bool is() const {
    return as<T>() != nullptr;
  }

  const std::shared_ptr<const ErrorBase>& impl() const { return impl_; }

 private:
  std::shared_ptr<const ErrorBase> impl_;
};

// Builds an Error of kind T from T's constructor arguments.
template <class T, class... Args>
Error makeError(Args&&... args) {
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

// A plain error that is only its text.
class TextError : public ErrorBase {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

// A plain error with the given text.
Error newError(std::string text);

// An error whose text is `prefix` + cause's text and which keeps the cause
// reachable through as<T>().
Error wrapf(std::string prefix, Error cause);

// A value together with an error. On failure the value may still hold what
// was decoded before the failure, as the operations return it.
template <class T>
struct Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}    // NOLINT(google-explicit-constructor)
  Result(Error e) : err(std::move(e)) {}  // NOLINT(google-explicit-constructor)
  Result(T v, Error e) : value(std::move(v)), err(std::move(e)) {}

  bool ok() const { return !err; }
};

}  // namespace klumo
