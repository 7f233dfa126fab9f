#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "os/path_error.h"

namespace klumo::os {

namespace {

// Writes all of data, resuming after short writes and interruptions.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads fd to its end, failing once more than `limit` bytes arrive (the file
// may grow while it is read). Closes fd.
Result<std::string> readToEnd(int fd, const std::string& path, uint64_t limit) {
  std::string out;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return pathError("read", path, e);
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
    if (out.size() > limit) {
      ::close(fd);
      return tooLarge(path, 0);
    }
  }
  ::close(fd);
  return out;
}

// The temporary files of path's writers: path's name, ".tmp" and the six
// letters or digits mkstemp chose.
bool isTempOf(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".tmp";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return false;
  }
  return true;
}

std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view pathSeparators() { return "/"; }

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pathError("open", path, errno);
  return readToEnd(fd, path, UINT64_MAX);
}

Result<std::string> readRegularFile(const std::string& path, const std::string& label,
                                    uint64_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return pathError("open", label, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return pathError("read", label, e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return pathError("read", label, EISDIR);
    return newError("read " + label + ": not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return tooLarge(label, static_cast<uint64_t>(st.st_size));
  }
  return readToEnd(fd, label, limit);
}

void removeStaleTemps(const std::string& path) {
  const std::string folder = folderOf(path), base = baseOf(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    if (!isTempOf(e->d_name, base)) continue;
    const std::string tmp = folder + "/" + e->d_name;
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer holds the lock on its temporary file until it has renamed it;
    // a free lock means the writer is gone.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(tmp.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

namespace {

// A fresh temporary file beside path, locked for this writer (see
// removeStaleTemps). Returns -1 with errno set on failure.
int openLockedTemp(const std::string& path, std::string& tmp) {
  for (;;) {
    tmp = path + ".tmpXXXXXX";
    // mkstemp creates the file for the owner only, so the data is never
    // readable by others, not even for a moment.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    // Another writer's clean-up took it between its creation and the lock.
    ::close(fd);
  }
}

}  // namespace

Error writeFileAtomic(const std::string& path, std::string_view data, Perms perms) {
  removeStaleTemps(path);
  std::string tmp;
  int fd = openLockedTemp(path, tmp);
  if (fd < 0) return pathError("open", path, errno);
  auto fail = [&](const char* op) {
    int e = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    return pathError(op, path, e);
  };
  if (::fchmod(fd, static_cast<mode_t>(perms)) != 0) return fail("chmod");
  if (!writeAll(fd, data)) return fail("write");
  if (::fsync(fd) != 0) return fail("sync");
  // Renamed while still locked, so that no clean-up takes the file first.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename");
  if (::close(fd) != 0) return pathError("close", path, errno);
  // Make the rename itself durable; a folder that cannot be synced still
  // holds the complete new file.
  int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Error();
}

Error mkdirAll(const std::string& path, Perms perms) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return pathError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (Error err = mkdirAll(trimmed.substr(0, slash), perms)) return err;
  }
  if (::mkdir(trimmed.c_str(), static_cast<mode_t>(perms)) != 0) {
    int e = errno;
    // Another process may have made it meanwhile.
    if (::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Error();
    return pathError("mkdir", path, e);
  }
  return Error();
}

Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return pathError("remove", path, errno);
  return Error();
}

Error setHidden(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return pathError("stat", path, errno);
  return Error();
}

Result<std::string> absoluteDir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return pathError("chdir", dir, errno);
  if (!S_ISDIR(st.st_mode)) return pathError("chdir", dir, ENOTDIR);
  if (::access(dir.c_str(), X_OK) != 0) return pathError("chdir", dir, errno);
  std::unique_ptr<char, decltype(&std::free)> abs(::realpath(dir.c_str(), nullptr), &std::free);
  if (!abs) return pathError("getwd", dir, errno);
  return std::string(abs.get());
}

Error writeFileTruncating(const std::string& path, const std::string& label, std::string_view data,
                          Perms perms) {
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
              static_cast<mode_t>(perms))};
  if (f.fd < 0) return pathError("open", label, errno);
  if (!writeAll(f.fd, data)) return pathError("write", label, errno);
  int rc = ::close(f.fd);
  f.fd = -1;
  if (rc != 0) return pathError("close", label, errno);
  return Error();
}

}  // namespace klumo::os
