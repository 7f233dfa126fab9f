#include "store/property.h"

#include "store/app_data_dir.h"
#include "store/cipher.h"
#include "os/files.h"
#include "store/step_error.h"

namespace klumo::shutil {

namespace {

Result<std::string> encryptWithStoreKey(const StoreConfig& cfg, const std::string& value) {
  auto key = storeKey(cfg);
  if (!key.ok()) return key.err;
  return encrypt(key.value, value);
}

Result<std::string> decryptWithStoreKey(const StoreConfig& cfg, const std::string& data) {
  auto key = storeKey(cfg);
  if (!key.ok()) return key.err;
  return decrypt(key.value, data);
}

std::string propertyPath(const std::string& dir, const std::string& name) {
  return dir + "/." + name;
}

}  // namespace

Error SaveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                   const std::string& value) {
  auto data = encryptWithStoreKey(cfg, value);
  if (!data.ok()) return withNote("encrypt error", data.err);
  auto dir = osl::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("GetAppDataDir failed", dir.err);
  return withNote("Save config failed",
                  os::writeFileAtomic(propertyPath(dir.value, name), data.value, 0600));
}

Result<std::string> LoadProperty(const StoreConfig& cfg, const std::string& tool,
                                 const std::string& name) {
  auto dir = osl::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("LoadProperty failed", dir.err);
  auto data = os::readFile(propertyPath(dir.value, name));
  if (!data.ok()) return withNote("Read config data failed", data.err);
  auto plain = decryptWithStoreKey(cfg, data.value);
  if (!plain.ok()) return withNote("decrypt error", plain.err);
  return plain;
}

Error RemoveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name) {
  auto dir = osl::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("RemoveProperty failed", dir.err);
  return os::removeFile(propertyPath(dir.value, name));
}

}  // namespace klumo::shutil
