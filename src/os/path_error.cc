#include "os/path_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace klumo::os {

std::string errnoText(int errnum) {
  std::string s = std::strerror(errnum);
  // The reasons read as the tail of a sentence; only the first letter is
  // lowered so that names like "I/O" inside stay as they are.
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string PathError::text() const { return op_ + " " + path_ + ": " + errnoText(errnum_); }

Error pathError(std::string op, std::string path, int errnum) {
  return makeError<PathError>(std::move(op), std::move(path), errnum);
}

TooLargeError::TooLargeError(std::string path, uint64_t size)
    : PathError("read", std::move(path), EFBIG), size_(size) {}

Error tooLarge(std::string path, uint64_t size) {
  return makeError<TooLargeError>(std::move(path), size);
}

}  // namespace klumo::os
