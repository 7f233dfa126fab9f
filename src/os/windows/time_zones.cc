#include "os/time_zones.h"

#include <date/tz.h>
#include <windows.h>

#include <mutex>

#include "os/files.h"
#include "os/process.h"
#include "os/windows/wide.h"

namespace klumo::os {

void prepareTimeZones() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string dir = executablePath();
    for (int up = 0; up < 6; ++up) {
      auto slash = dir.find_last_of(pathSeparators());
      if (slash == std::string::npos) return;
      dir.resize(slash);
      // The library opens its files by wide paths (it is built so), in the
      // verbatim form when the folder is deep.
      const std::wstring candidate = windows::nativePath(dir + "\\share\\tzdata");
      DWORD attrs = GetFileAttributesW(candidate.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        date::set_install(windows::toUtf8(candidate));
        return;
      }
    }
  });
}

}  // namespace klumo::os
