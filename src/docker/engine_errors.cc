#include "docker/engine_errors.h"

#include <nlohmann/json.hpp>

#include "docker/engine_client.h"
#include "http/transport.h"

namespace klumo::docker {

Error cannotConnect(const std::string& host) {
  return newError("Cannot connect to the Docker daemon at " + host +
                  ". Is the docker daemon running?");
}

Error requestError(const Ctx& ctx, const std::string& host, const Error& cause) {
  if (Error done = ctx->err()) return done;
  if (cause.is<http::DialError>()) return cannotConnect(host);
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
  const char* space = " \t\r\n";
  size_t first = message.find_first_not_of(space);
  message = first == std::string::npos
                ? ""
                : message.substr(first, message.find_last_not_of(space) - first + 1);
  return makeError<EngineResponseError>(resp.statusCode, "Error response from daemon: " + message);
}

Error badAnswer(const char* what) {
  return newError(std::string("Error response from daemon: unreadable ") + what + " answer");
}

}  // namespace klumo::docker
