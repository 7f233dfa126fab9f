// How lumod says no. Model code returns the service's own error record
// (rpc::HTTPError: status, error word, a description that tells the user what
// to change) through klumo::Error; the service turns it into the JSON error
// body {"error": word, "desc": desc} that clients decode.
#pragma once

#include <string>

#include "base/error.h"
#include "lumod/exchange.h"

namespace lumod {

klumo::Error invalidArgs(std::string desc);  // 400 InvalidArgs
klumo::Error forbidden(std::string desc);    // 403 Forbidden
klumo::Error notFound(std::string desc);     // 404 NotFound
klumo::Error conflict(std::string desc);     // 409 Conflict

// The reply for an error: its own status and words for a service error, and
// a 500 InternalError (the cause kept for the log only) for anything else.
Reply replyFor(const klumo::Error& err);

// A refused signature. The body carries the word alone: the client then
// shows its own advice to log in again; the reason goes to the log.
Reply unauthorized(std::string note);

// The JSON body for a status the HTTP front answers by itself (a request
// it cannot read, too large, or without an operation).
Reply refusalForStatus(int status);

}  // namespace lumod
