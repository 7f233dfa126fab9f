#include "store/property.h"

#include <cerrno>

#include "os/files.h"
#include "os/path_error.h"
#include "store/app_data_dir.h"
#include "store/cipher.h"
#include "store/step_error.h"

namespace klumo::store {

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

// Far above any stored value; a larger file is not one of ours.
constexpr size_t kMaxPropertyFileBytes = 64 * 1024;

std::string propertyPath(const std::string& dir, const std::string& name) {
  return dir + "/." + name;
}

}  // namespace

Error SaveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                   const std::string& value) {
  auto data = encryptWithStoreKey(cfg, value);
  if (!data.ok()) return withNote("encrypt error", data.err);
  auto dir = store::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("GetAppDataDir failed", dir.err);
  return withNote("Save config failed",
                  os::writeFileAtomic(propertyPath(dir.value, name), data.value, 0600));
}

Result<std::string> LoadProperty(const StoreConfig& cfg, const std::string& tool,
                                 const std::string& name) {
  auto dir = store::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("LoadProperty failed", dir.err);
  auto data = os::readRegularFile(propertyPath(dir.value, name), kMaxPropertyFileBytes);
  if (!data.ok()) return withNote("Read config data failed", data.err);
  auto plain = decryptWithStoreKey(cfg, data.value);
  if (!plain.ok()) return withNote("decrypt error", plain.err);
  return plain;
}

PropertyBackup BackupProperty(const StoreConfig& cfg, const std::string& tool,
                              const std::string& name) {
  PropertyBackup backup;
  auto dir = store::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return backup;
  auto data = os::readRegularFile(propertyPath(dir.value, name), kMaxPropertyFileBytes);
  if (!data.ok()) return backup;
  backup.existed = true;
  backup.bytes = std::move(data.value);
  return backup;
}

Error RestoreProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                      const PropertyBackup& backup) {
  auto dir = store::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return dir.err;
  const std::string path = propertyPath(dir.value, name);
  if (backup.existed) return os::writeFileAtomic(path, backup.bytes, 0600);
  Error err = os::removeFile(path);
  const auto* pe = err.as<os::PathError>();
  if (pe != nullptr && pe->errnum() == ENOENT) return Error();
  return err;
}

Error RemoveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name) {
  auto dir = store::GetAppDataDir(cfg.getenv, tool);
  if (!dir.ok()) return withNote("RemoveProperty failed", dir.err);
  const std::string path = propertyPath(dir.value, name);
  os::removeStaleTemps(path);
  return os::removeFile(path);
}

}  // namespace klumo::store
