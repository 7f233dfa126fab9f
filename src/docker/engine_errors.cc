#include "docker/engine_errors.h"

#include <nlohmann/json.hpp>

#include "docker/engine_client.h"
#include "http/transport.h"

namespace klumo::docker {

Error requestError(const Ctx& ctx, const std::string& host, const Error& cause) {
  if (Error done = ctx->err()) return done;
  if (http::isConnectFailure(cause)) {
    return newError("Cannot connect to the Docker daemon at " + host + ". Is the docker daemon running?");
  }
  return wrapf("error during connect: ", cause);
}

Error responseError(const http::Response& resp, const std::string& body, const std::string& url) {
  if (body.empty()) {
    return makeError<EngineResponseError>(
        resp.statusCode, "Error: request returned " + http::StatusText(resp.statusCode) +
                             " for API route and version " + url +
                             ", check if the server supports the requested API version");
  }
  std::string message = body;
  if (resp.header.Get("Content-Type").rfind("application/json", 0) == 0) {
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_object() && j.contains("message") && j["message"].is_string()) {
      message = j["message"].get<std::string>();
    }
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ' || message.back() == '\r')) {
    message.pop_back();
  }
  return makeError<EngineResponseError>(resp.statusCode, "Error response from daemon: " + message);
}

Error badAnswer(const char* what) {
  return newError(std::string("Error response from daemon: unreadable ") + what + " answer");
}

}  // namespace klumo::docker
