// The replies lumod's front writes for a refusal: the JSON error body
// {"error": word, "desc": desc} of a service error, a terse 401, and the
// bodies of the statuses the HTTP front answers by itself.
#pragma once

#include <string>

#include "base/error.h"
#include "lumod/server/exchange.h"

namespace lumod::server {

// The reply for an error: its own status and words for a service error, and
// a 500 InternalError (the cause kept for the log only) for anything else.
Reply replyFor(const klumo::Error& err);

// A refused signature. The body carries the word alone: the client then
// shows its own advice to log in again; the reason goes to the log.
Reply unauthorized(std::string note);

// A request whose Host names another server: 421, the reason in the body.
Reply misdirected(const std::string& desc);

// The JSON body for a status the HTTP front answers by itself (a request
// it cannot read, too large, or without an operation).
Reply refusalForStatus(int status);

}  // namespace lumod::server
