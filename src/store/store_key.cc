#include "store/store_key.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

#include "store/files.h"
#include "store/path_error.h"

namespace klumo::shutil {

Result<std::string> storeKey(const StoreConfig& cfg) {
  std::string key = cfg.getenv ? cfg.getenv(kStoreKeyVariable) : std::string();
  if (!key.empty()) return key;
  if (cfg.keyFile.empty()) {
    return newError(std::string("no credential store key: set ") + kStoreKeyVariable +
                    " or install the key file");
  }
  auto content = osl::readFile(cfg.keyFile);
  if (!content.ok()) {
    return newError(std::string("no credential store key: set ") + kStoreKeyVariable +
                    " or install the key file (" + content.err.text() + ")");
  }
  key = std::move(content.value);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

std::string keyFileFor(const std::string& exePath) {
  auto slash = exePath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : exePath.substr(0, slash);
  // The system's own programs keep their settings in /etc, not /usr/etc.
  if (folder == "/usr/bin") return "/etc/klumoctl/store.key";
  return folder + "/../etc/klumoctl/store.key";
}

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace klumo::shutil
