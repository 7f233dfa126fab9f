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
      std::string candidate = dir + "\\share\\tzdata";
      DWORD attrs = GetFileAttributesW(windows::toWide(candidate).c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        date::set_install(candidate);
        return;
      }
    }
  });
}

}  // namespace klumo::os
