#include "store/store_key.h"

#include "base/base64.h"
#include "os/files.h"
#include "os/random_bytes.h"

namespace klumo::store {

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

Result<bool> createKeyFile(const std::string& path) {
  if (os::readFile(path).ok()) return false;
  auto slash = path.find_last_of(os::pathSeparators());
  if (slash != std::string::npos && slash > 0) {
    if (Error err = os::mkdirAll(path.substr(0, slash), 0755)) return err;
  }
  auto bytes = os::randomBytes(12);
  if (!bytes.ok()) return bytes.err;
  if (Error err = os::writeFileAtomic(path, base64UrlEncode(bytes.value), 0644)) return err;
  return true;
}

}  // namespace klumo::store
