// apply and unapply run the same steps and differ only in the controller
// operation and the word of their success line.
#pragma once

#include <string>
#include <vector>

#include "api/client.h"
#include "base/error.h"

namespace klumo::commands {

struct Session;

using AccessOperation = Error (api::Client::*)(const Ctx&, const std::string&);

// The login check, then the evon name, then the operation; on success
// "<verb> evon <name> success".
Error runAccessChange(Session& s, const std::vector<std::string>& args, AccessOperation op,
                      const std::string& verb);

}  // namespace klumo::commands
