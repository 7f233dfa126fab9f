#include "os/files.h"

#include <windows.h>

#include <cerrno>
#include <random>
#include <vector>

#include "os/path_error.h"
#include "os/windows/wide.h"

namespace klumo::os {

namespace {

using windows::toUtf8;
using windows::toWide;

Error lastError(const char* op, const std::string& path) {
  return pathError(op, path, windows::errnoOf(GetLastError()));
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

bool writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD n = 0;
    if (!WriteFile(h, data.data(), chunk, &n, nullptr)) return false;
    data.remove_prefix(n);
  }
  return true;
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(toWide(path).c_str()); }

bool isFolder(DWORD attrs) {
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reads what is left of an open file; false with GetLastError() set on failure.
bool readRest(HANDLE h, std::string& out, uint64_t limit, bool& tooLarge) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return false;
    if (n == 0) return true;
    out.append(buf.data(), n);
    if (out.size() > limit) {
      tooLarge = true;
      return true;
    }
  }
}

}  // namespace

std::string_view pathSeparators() { return "/\\"; }

Result<std::string> readFile(const std::string& path) {
  if (isFolder(attributesOf(path))) return pathError("read", path, EISDIR);
  Handle f{CreateFileW(toWide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", path);
  std::string out;
  bool tooLarge = false;
  if (!readRest(f.h, out, UINT64_MAX, tooLarge)) return lastError("read", path);
  return out;
}

Error writeFileAtomic(const std::string& path, std::string_view data, Perms) {
  // The folder is the user's own; a fresh name beside the target, then one
  // rename that replaces it whole.
  std::random_device rd;
  std::string tmp = path + ".tmp" + std::to_string(rd());
  std::wstring wtmp = toWide(tmp);
  Handle f{CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", path);
  auto fail = [&](const char* op) {
    Error err = lastError(op, path);
    CloseHandle(f.h);
    f.h = INVALID_HANDLE_VALUE;
    DeleteFileW(wtmp.c_str());
    return err;
  };
  if (!writeAll(f.h, data)) return fail("write");
  if (!FlushFileBuffers(f.h)) return fail("sync");
  CloseHandle(f.h);
  f.h = INVALID_HANDLE_VALUE;
  std::wstring wpath = toWide(path);
  // A replace that meets another writer's replace or a reader's open handle
  // is refused for a moment: it is tried again for up to a second.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Error();
    }
    DWORD code = GetLastError();
    bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == 100 || isFolder(attributesOf(path))) {
      DeleteFileW(wtmp.c_str());
      int e = isFolder(attributesOf(path)) ? EISDIR : windows::errnoOf(code);
      return pathError("rename", path, e);
    }
    Sleep(10);
  }
}

Error mkdirAll(const std::string& path, Perms perms) {
  DWORD attrs = attributesOf(path);
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (isFolder(attrs)) return Error();
    return pathError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && pathSeparators().find(trimmed.back()) != std::string::npos) {
    trimmed.pop_back();
  }
  auto slash = trimmed.find_last_of(pathSeparators());
  // A drive ("C:") or the root above it needs no making.
  if (slash != std::string::npos && slash > 0 && trimmed[slash - 1] != ':') {
    if (Error err = mkdirAll(trimmed.substr(0, slash), perms)) return err;
  }
  if (!CreateDirectoryW(toWide(trimmed).c_str(), nullptr)) {
    DWORD code = GetLastError();
    // Another process may have made it meanwhile.
    if (isFolder(attributesOf(trimmed))) return Error();
    return pathError("mkdir", path, windows::errnoOf(code));
  }
  return Error();
}

Error removeFile(const std::string& path) {
  if (!DeleteFileW(toWide(path).c_str())) return lastError("remove", path);
  return Error();
}

Error setHidden(const std::string& path) {
  std::wstring wpath = toWide(path);
  DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastError("stat", path);
  if (attrs & FILE_ATTRIBUTE_HIDDEN) return Error();
  if (!SetFileAttributesW(wpath.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN)) {
    return lastError("chattr", path);
  }
  return Error();
}

Result<std::string> absoluteDir(const std::string& dir) {
  std::wstring wdir = toWide(dir);
  DWORD attrs = GetFileAttributesW(wdir.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastError("chdir", dir);
  if (!isFolder(attrs)) return pathError("chdir", dir, ENOTDIR);
  DWORD n = GetFullPathNameW(wdir.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wdir.c_str(), n, full.data(), nullptr);
  if (n == 0) return lastError("getwd", dir);
  full.resize(n);
  return toUtf8(full);
}

Result<std::string> readRegularFile(const std::string& path, const std::string& label,
                                    uint64_t limit) {
  if (isFolder(attributesOf(path))) return pathError("read", label, EISDIR);
  Handle f{CreateFileW(toWide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", label);
  if (GetFileType(f.h) != FILE_TYPE_DISK) return newError("read " + label + ": not a regular file");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.h, &size)) return lastError("read", label);
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    return makeError<TooLargeError>(static_cast<uint64_t>(size.QuadPart));
  }
  std::string content;
  bool tooLarge = false;
  if (!readRest(f.h, content, limit, tooLarge)) return lastError("read", label);
  // The file may grow while it is read.
  if (tooLarge) return makeError<TooLargeError>(0);
  return content;
}

Error writeFileTruncating(const std::string& path, const std::string& label, std::string_view data,
                          Perms) {
  if (isFolder(attributesOf(path))) return pathError("open", label, EISDIR);
  Handle f{CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", label);
  if (!writeAll(f.h, data)) return lastError("write", label);
  HANDLE h = f.h;
  f.h = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) return lastError("close", label);
  return Error();
}

}  // namespace klumo::os
