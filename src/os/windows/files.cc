#include "os/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "os/path_error.h"
#include "os/windows/wide.h"

namespace klumo::os {

namespace {

using windows::nativePath;
using windows::toUtf8;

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

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(nativePath(path).c_str()); }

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

std::string_view pathSeparators() { return "\\/"; }

Result<std::string> readFile(const std::string& path) {
  if (isFolder(attributesOf(path))) return pathError("read", path, EISDIR);
  Handle f{CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", path);
  std::string out;
  bool grew = false;
  if (!readRest(f.h, out, UINT64_MAX, grew)) return lastError("read", path);
  return out;
}

// A writer keeps its temporary file open without sharing until the rename,
// so only the files of writers that are gone can be deleted.
void removeStaleTemps(const std::string& path) {
  auto slash = path.find_last_of(pathSeparators());
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(nativePath(path + ".tmp*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = toUtf8(found.cFileName);
    std::string_view tail = std::string_view(name).substr(std::min(name.size(), base.size() + 4));
    bool ours = name.size() > base.size() + 4 &&
                name.compare(0, base.size() + 4, base + ".tmp") == 0 &&
                tail.find_first_not_of("0123456789") == std::string_view::npos;
    if (ours) DeleteFileW(nativePath(folder + "\\" + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Renames the open file h to target, replacing what is there. The handle
// stays open (and unshared) throughout, so no clean-up can take the file
// between its last write and its rename.
bool renameOpenFile(HANDLE h, const std::wstring& target) {
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), info->FileName);
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) != 0;
}

Error writeFileAtomic(const std::string& path, std::string_view data, Perms) {
  // The folder is the user's own; a fresh name beside the target, then one
  // rename that replaces it whole.
  removeStaleTemps(path);
  std::random_device rd;
  std::string tmp = path + ".tmp" + std::to_string(rd());
  std::wstring wtmp = nativePath(tmp);
  Handle f{CreateFileW(wtmp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", path);
  auto fail = [&](const char* op, int e) {
    CloseHandle(f.h);
    f.h = INVALID_HANDLE_VALUE;
    DeleteFileW(wtmp.c_str());
    return pathError(op, path, e);
  };
  if (!writeAll(f.h, data)) return fail("write", windows::errnoOf(GetLastError()));
  if (!FlushFileBuffers(f.h)) return fail("sync", windows::errnoOf(GetLastError()));
  const std::wstring full = nativePath(path);
  // A replace that meets another writer's replace or a reader's open handle
  // is refused for a moment: it is tried again for up to a second.
  for (int attempt = 0;; ++attempt) {
    if (renameOpenFile(f.h, full)) return Error();
    DWORD code = GetLastError();
    if (isFolder(attributesOf(path))) return fail("rename", EISDIR);
    bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    if (!busy || attempt == 100) return fail("rename", windows::errnoOf(code));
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
  if (!CreateDirectoryW(nativePath(trimmed).c_str(), nullptr)) {
    DWORD code = GetLastError();
    // Another process may have made it meanwhile.
    if (isFolder(attributesOf(trimmed))) return Error();
    return pathError("mkdir", path, windows::errnoOf(code));
  }
  return Error();
}

Error removeFile(const std::string& path) {
  // The system refuses a folder as access denied; the reason is that it is
  // a folder, as other systems say.
  if (isFolder(attributesOf(path))) return pathError("remove", path, EISDIR);
  if (!DeleteFileW(nativePath(path).c_str())) return lastError("remove", path);
  return Error();
}

Error setHidden(const std::string& path) {
  std::wstring wpath = nativePath(path);
  DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastError("stat", path);
  if (attrs & FILE_ATTRIBUTE_HIDDEN) return Error();
  if (!SetFileAttributesW(wpath.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN)) {
    return lastError("chattr", path);
  }
  return Error();
}

Result<std::string> absoluteDir(const std::string& dir) {
  DWORD attrs = attributesOf(dir);
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastError("chdir", dir);
  if (!isFolder(attrs)) return pathError("chdir", dir, ENOTDIR);
  // The form the user gave, made absolute: a long path is not turned into
  // the verbatim one here, only for the calls.
  std::wstring full = windows::fullPath(dir);
  if (full.empty()) return lastError("getwd", dir);
  return toUtf8(full);
}

Result<std::string> readRegularFile(const std::string& path, const std::string& label,
                                    uint64_t limit) {
  if (isFolder(attributesOf(path))) return pathError("read", label, EISDIR);
  Handle f{CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", label);
  if (GetFileType(f.h) != FILE_TYPE_DISK) return newError("read " + label + ": not a regular file");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(f.h, &size)) return lastError("read", label);
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    return tooLarge(label, static_cast<uint64_t>(size.QuadPart));
  }
  std::string content;
  bool grew = false;
  if (!readRest(f.h, content, limit, grew)) return lastError("read", label);
  // The file may grow while it is read.
  if (grew) return tooLarge(label, 0);
  return content;
}

Error writeFileTruncating(const std::string& path, const std::string& label, std::string_view data,
                          Perms) {
  if (isFolder(attributesOf(path))) return pathError("open", label, EISDIR);
  Handle f{CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return lastError("open", label);
  if (!writeAll(f.h, data)) return lastError("write", label);
  HANDLE h = f.h;
  f.h = INVALID_HANDLE_VALUE;
  if (!CloseHandle(h)) return lastError("close", label);
  return Error();
}

}  // namespace klumo::os
