#include "releasespec/spec_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "releasespec/release_spec.h"
#include "store/path_error.h"

namespace klumo::commands {

namespace {

Error osError(std::string_view op, std::string_view path, int errnum) {
  return osl::pathError(std::string(op), std::string(path), errnum);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

const std::string kName(defaultSpecFileName);

}  // namespace

Result<std::string> enterSpecDir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return osError("chdir", dir, errno);
  if (!S_ISDIR(st.st_mode)) return osError("chdir", dir, ENOTDIR);
  if (::access(dir.c_str(), X_OK) != 0) return osError("chdir", dir, errno);
  std::unique_ptr<char, decltype(&std::free)> abs(::realpath(dir.c_str(), nullptr), &std::free);
  if (!abs) return osError("getwd", dir, errno);
  return std::string(abs.get());
}

bool isSpecFileMissing(const Error& err) {
  const auto* e = err.as<osl::PathError>();
  return e != nullptr && e->errnum() == ENOENT;
}

std::string specPath(const std::string& dir) {
  if (!dir.empty() && dir.back() == '/') return dir + kName;
  return dir + "/" + kName;
}

Result<std::string> readSpecFile(const std::string& dir, std::size_t limit) {
  // Non-blocking, so that a FIFO in the file's place cannot stall the read.
  Fd f{::open(specPath(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) {
    return osError("open", kName, errno);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return osError("read", kName, errno);
  if (S_ISDIR(st.st_mode)) return osError("read", kName, EISDIR);
  if (!S_ISREG(st.st_mode)) return newError("read " + kName + ": not a regular file");
  if (static_cast<std::size_t>(st.st_size) > limit) {
    return newError("read " + kName + ": the file has " + std::to_string(st.st_size) +
                    " bytes, more than the " + std::to_string(limit) + " a spec may have");
  }
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return osError("read", kName, errno);
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (content.size() > limit) {
      return newError("read " + kName + ": the file has more than the " + std::to_string(limit) +
                      " bytes a spec may have");
    }
  }
  return content;
}

Error writeSpecFile(const std::string& dir, std::string_view content) {
  Fd f{::open(specPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600)};
  if (f.fd < 0) return osError("open", kName, errno);
  while (!content.empty()) {
    ssize_t n = ::write(f.fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return osError("write", kName, errno);
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  int rc = ::close(f.fd);
  f.fd = -1;
  if (rc != 0) return osError("close", kName, errno);
  return Error();
}

}  // namespace klumo::commands
