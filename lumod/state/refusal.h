// How lumod says no. Model code returns the service's own error record
// (rpc::HTTPError: status, error word, a description that tells the user what
// to change) through klumo::Error; the server turns it into the JSON error
// body {"error": word, "desc": desc} that clients decode (server/reply.h).
#pragma once

#include <string>

#include "base/error.h"

namespace lumod::state {

klumo::Error invalidArgs(std::string desc);  // 400 InvalidArgs
klumo::Error forbidden(std::string desc);    // 403 Forbidden
klumo::Error notFound(std::string desc);     // 404 NotFound
klumo::Error conflict(std::string desc);     // 409 Conflict

}  // namespace lumod::state
