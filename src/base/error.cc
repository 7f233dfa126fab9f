/*
 * Makes plain and prefixed errors; a wrapper joins its prefix to the cause's text only when asked,
 * so nested wraps read outermost first.
 */
#include "base/error.h"

namespace klumo {

namespace {

class WrappedError : public ErrorBase {
 public:
  WrappedError(std::string prefix, Error cause)
      : prefix_(std::move(prefix)), cause_(std::move(cause)) {}
  std::string text() const override { return prefix_ + cause_.text(); }
  const ErrorBase* cause() const override { return cause_.impl().get(); }

 private:
  std::string prefix_;
  Error cause_;
};

}  // namespace

Error newError(std::string text) { return makeError<TextError>(std::move(text)); }

Error wrapf(std::string prefix, Error cause) {
  // Wrapping success yields success, so callers need not test first.
  if (!cause) return Error();
  return makeError<WrappedError>(std::move(prefix), std::move(cause));
}

}  // namespace klumo
