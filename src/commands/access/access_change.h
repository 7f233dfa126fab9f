// apply and unapply run the same steps and differ only in the controller
// operation and the word of their success line.
#pragma once

#include <string>
#include <vector>

#include "api/client.h"
#include "base/error.h"

namespace klumo::shell {
struct Session;
}  // namespace klumo::shell

namespace klumo::commands {

using AccessOperation = Error (api::Client::*)(const Ctx&, const std::string&);

// The login check, then the evon name, then the operation; on success
// "<verb> evon <name> success".
Error runAccessChange(shell::Session& s, const std::vector<std::string>& args, AccessOperation op,
                      const std::string& verb);

}  // namespace klumo::commands
