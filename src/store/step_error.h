// A store failure: the cause, plus a note naming the step that failed. The
// text is the cause's own; the note is for detailed reports only.
#pragma once

#include <string>

#include "base/error.h"

namespace klumo::store {

class StepError : public ErrorBase {
 public:
  StepError(std::string note, Error cause) : note_(std::move(note)), cause_(std::move(cause)) {}
  std::string text() const override { return cause_.text(); }
  const ErrorBase* cause() const override { return cause_.impl().get(); }
  const std::string& note() const { return note_; }

 private:
  std::string note_;
  Error cause_;
};

inline Error withNote(std::string note, Error cause) {
  if (!cause) return Error();
  return makeError<StepError>(std::move(note), std::move(cause));
}

}  // namespace klumo::store
