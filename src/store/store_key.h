// Where the store finds its world: the environment (for the folder and the
// key) and the installation's key file. The key is a setting of each
// installation and never part of the program.
#pragma once

#include <string>

#include "base/error.h"
#include "store/app_data_dir.h"

namespace klumo::store {

struct StoreConfig {
  store::Getenv getenv;
  // The installation's key file; empty when the installation has none.
  std::string keyFile;
};

// The environment variable that, when not empty, holds the store key.
inline constexpr const char* kStoreKeyVariable = "KLUMOCTL_STORE_KEY";

// The key: KLUMOCTL_STORE_KEY when set, else the content of the key file
// (a final line break, as an editor leaves it, is not part of the key).
Result<std::string> storeKey(const StoreConfig& cfg);

// The installation's key file for an executable at exePath:
// <folder of the executable>/../etc/klumoctl/store.key, and for /usr/bin
// /etc/klumoctl/store.key. The build and the install step create it beside
// bin/ in the build tree and the prefix alike, and in /etc for the prefix /usr.
std::string keyFileFor(const std::string& exePath);

// Makes the key file at path when it is missing, as an installation does:
// 12 bytes of the system's random source in URL-safe Base64, 16 characters,
// written whole or not at all. An existing key is never replaced, since the
// stored credentials can be read only with the key they were written with.
// True when a key was made.
Result<bool> createKeyFile(const std::string& path);

}  // namespace klumo::store
