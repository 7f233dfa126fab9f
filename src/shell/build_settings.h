// Settings fixed when the program is built (CMake cache variables VERSION,
// KLUMOCTL_PROD_URL and KLUMOCTL_KEYS_URL). None of them is a secret.
#pragma once

#include <string>

namespace klumo::shell::settings {

// The version text; "UNKNOW" when the build set none.
std::string version();
// The production controller: an HTTPS URL with no path.
std::string prodURL();
// The web page where users create access keys, named by `login`.
std::string keysURL();

}  // namespace klumo::shell::settings
