// How failed Engine requests read: the Engine's own message for a refusal,
// the connection error naming the address when nothing answers, the
// context's error when the command was cancelled or ran out of time.
#pragma once

#include <chrono>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "http/request.h"

namespace klumo::docker {

// How long connecting to the Engine may take, on every kind of address.
inline constexpr std::chrono::seconds kConnectTimeout{32};

// "Cannot connect to the Docker daemon at HOST. Is the docker daemon
// running?": the Engine at HOST (the address as given) cannot be reached.
Error cannotConnect(const std::string& host);

// A request that got no answer: the context's error when `ctx` is done,
// "Cannot connect to the Docker daemon at HOST. Is the docker daemon
// running?" when the Engine could not be reached, otherwise the cause.
Error requestError(const Ctx& ctx, const std::string& host, const Error& cause);

// A refusal (status 400 and up) with its body already read:
// "Error response from daemon: MESSAGE", MESSAGE from the JSON "message"
// member or the plain body.
Error responseError(const http::Response& resp, const std::string& body, const std::string& url);

// An answer that is not what the operation expects.
Error badAnswer(const char* what);

}  // namespace klumo::docker
