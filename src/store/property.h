// Named properties of a tool, each one encrypted file in the tool's folder:
// <folder>/.<name>. Nothing is kept in memory between calls.
#pragma once

#include <string>

#include "base/error.h"
#include "store/store_key.h"

namespace klumo::shutil {

Error SaveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name,
                   const std::string& value);

Result<std::string> LoadProperty(const StoreConfig& cfg, const std::string& tool,
                                 const std::string& name);

// Deletes the property's file, and temporary files that killed saves left;
// an absent property is a failure naming the path.
Error RemoveProperty(const StoreConfig& cfg, const std::string& tool, const std::string& name);

}  // namespace klumo::shutil
