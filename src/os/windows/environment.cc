#include "os/environment.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "os/windows/wide.h"

namespace klumo::os {

// The narrow argv of the C runtime has lost every character outside the
// ANSI code page; the wide command line has them all.
std::vector<std::string> commandLine(int argc, char** argv) {
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wargv == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(windows::toUtf8(wargv[i]));
  LocalFree(wargv);
  return out;
}

std::optional<std::string> getenv(const std::string& name) {
  std::wstring wname = windows::toWide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return windows::toUtf8(value);
}

}  // namespace klumo::os
