#include "os/process.h"

#include <windows.h>

#include "os/windows/wide.h"

namespace klumo::os {

uint32_t processId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

std::string executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) {
      buf.resize(n);
      return windows::toUtf8(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

bool startedFromDesktop() {
  // From a console, the shell shares it (two processes or more). The desktop
  // opens a console for this process alone; no console at all (0) is a
  // program started detached, which may well run it on purpose.
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1;
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

}  // namespace klumo::os
