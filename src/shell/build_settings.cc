#include "shell/build_settings.h"

#ifndef KLUMO_VERSION
#error "KLUMO_VERSION comes from the build"
#endif

namespace klumo::shell::settings {

std::string version() {
  constexpr const char* v = KLUMO_VERSION;
  return v[0] == '\0' ? std::string("UNKNOW") : std::string(v);
}

std::string prodURL() { return KLUMOCTL_PROD_URL; }

std::string keysURL() { return KLUMOCTL_KEYS_URL; }

}  // namespace klumo::shell::settings
