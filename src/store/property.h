// Named properties of a tool, each one encrypted file in the tool's folder:
// <folder>/.<name>. Nothing is kept in memory between calls.
#pragma once

#include <string>

#include "base/error.h"
#include "store/store_key.h"

namespace klumo::store {

Error SaveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                   const std::string& value);

Result<std::string> LoadProperty(const StoreConfig& cfg, const std::string& tool,
                                 const std::string& name);

// A property's file as it was before a change that may be undone: its bytes
// exactly, or none. A file that cannot be read counts as none, since nothing
// could load it either.
struct PropertyBackup {
  bool existed = false;
  std::string bytes;
};

PropertyBackup BackupProperty(const StoreConfig& cfg, const std::string& tool,
                              const std::string& name);

// Puts the backed-up file back whole, or removes the property's file when
// there was none (an absent file is then no failure).
Error RestoreProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                      const PropertyBackup& backup);

// Deletes the property's file, and temporary files that killed saves left;
// an absent property is a failure naming the path.
Error RemoveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name);

}  // namespace klumo::store
