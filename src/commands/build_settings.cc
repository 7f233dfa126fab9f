#include "commands/build_settings.h"

#ifndef KLUMO_VERSION
#error "KLUMO_VERSION comes from the build"
#endif

namespace klumo::commands::settings {

std::string version() {
  std::string v = KLUMO_VERSION;
  return v.empty() ? "UNKNOW" : v;
}

std::string prodURL() { return KLUMOCTL_PROD_URL; }

std::string keysURL() { return KLUMOCTL_KEYS_URL; }

}  // namespace klumo::commands::settings
