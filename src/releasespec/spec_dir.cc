#include "releasespec/spec_dir.h"

#include <cerrno>

#include "os/files.h"
#include "os/path_error.h"
#include "releasespec/release_spec.h"

namespace klumo::releasespec {

namespace {

const std::string kName(defaultSpecFileName);

}  // namespace

Result<std::string> enterSpecDir(const std::string& dir) { return os::absoluteDir(dir); }

bool isSpecFileMissing(const Error& err) {
  const auto* e = err.as<os::PathError>();
  return e != nullptr && e->errnum() == ENOENT;
}

std::string specPath(const std::string& dir) { return os::joinPath(dir, kName); }

Result<std::string> readSpecFile(const std::string& dir, std::size_t limit) {
  auto content = os::readRegularFile(specPath(dir), kName, limit);
  if (content.ok()) return content;
  if (const auto* big = content.err.as<os::TooLargeError>()) {
    if (big->size() == 0) {
      return newError("read " + kName + ": the file has more than the " + std::to_string(limit) +
                      " bytes a spec may have");
    }
    return newError("read " + kName + ": the file has " + std::to_string(big->size()) +
                    " bytes, more than the " + std::to_string(limit) + " a spec may have");
  }
  return content;
}

Error writeSpecFile(const std::string& dir, std::string_view content) {
  return os::writeFileTruncating(specPath(dir), kName, content, 0600);
}

}  // namespace klumo::releasespec
