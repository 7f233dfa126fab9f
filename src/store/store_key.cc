#include "store/store_key.h"

#include "os/files.h"

namespace klumo::shutil {

Result<std::string> storeKey(const StoreConfig& cfg) {
  std::string key = cfg.getenv ? cfg.getenv(kStoreKeyVariable) : std::string();
  if (!key.empty()) return key;
  if (cfg.keyFile.empty()) {
    return newError(std::string("no credential store key: set ") + kStoreKeyVariable +
                    " or install the key file");
  }
  auto content = os::readFile(cfg.keyFile);
  if (!content.ok()) {
    return newError(std::string("no credential store key: set ") + kStoreKeyVariable +
                    " or install the key file (" + content.err.text() + ")");
  }
  key = std::move(content.value);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

std::string keyFileFor(const std::string& exePath) {
  auto slash = exePath.find_last_of(os::pathSeparators());
  std::string folder = slash == std::string::npos ? "." : exePath.substr(0, slash);
  // The system's own programs keep their settings in /etc, not /usr/etc.
  if (folder == "/usr/bin") return "/etc/klumoctl/store.key";
  return folder + "/../etc/klumoctl/store.key";
}

}  // namespace klumo::shutil
