#include "lumod/runtime/engine_api.h"

#include <nlohmann/json.hpp>

#include "http/body.h"
#include "http/request.h"
#include "http/transport.h"
#include "lumod/state/metrics.h"

namespace lumod::runtime {
namespace {

// The Engine's refusal in its own words: the "message" of its JSON answer.
klumo::Error refusal(long status, const std::string& body) {
  state::metrics().countEngineError();
  auto j = nlohmann::json::parse(body, nullptr, false);
  std::string message =
      j.is_object() && j["message"].is_string() ? j["message"].get<std::string>() : body;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) message = "status " + std::to_string(status);
  return klumo::newError("Error response from daemon: " + message);
}

}  // namespace

EngineApi::EngineApi(klumo::docker::EngineHost host, EngineLimits limits,
                     std::shared_ptr<klumo::http::Transport> transport)
    : host_(std::move(host)), limits_(limits), transport_(std::move(transport)) {}

EngineApi::~EngineApi() = default;

klumo::Result<std::unique_ptr<EngineApi>> EngineApi::open(const std::string& address,
                                                          EngineLimits limits) {
  auto host = klumo::docker::parseEngineHost(address);
  if (host.err) return host.err;
  if (host.value.proto != "unix" && host.value.proto != "tcp") {
    return klumo::newError("the Docker Engine address " + address + " is not unix:// or tcp://");
  }
  klumo::http::CurlOptions options;
  if (host.value.proto == "unix") options.unixSocket = host.value.addr;
  options.connectTimeout = limits.connect;
  // Follow streams of quiet instances wait for long: each wakes its thread
  // ten times a second, not a hundred. A stop is noticed as late.
  options.pollInterval = std::chrono::milliseconds(100);
  return std::unique_ptr<EngineApi>(
      new EngineApi(std::move(host.value), limits, klumo::http::NewCurlTransport(options)));
}

klumo::Result<std::unique_ptr<klumo::http::Response>> EngineApi::send(
    const klumo::Ctx& ctx, const char* method, const std::string& path, const std::string& body,
    const std::string& authHeader) {
  std::string url = host_.proto == "unix"
                        ? "http://docker" + std::string(kEngineApi) + path
                        : "http://" + host_.addr + host_.basePath + kEngineApi + path;
  auto req = klumo::http::NewRequestWithBytes(method, url, body);
  if (req.err) return req.err;
  req.value->header.Set("Content-Type", "application/json");
  if (!authHeader.empty()) req.value->header.Set("X-Registry-Auth", authHeader);
  auto res = transport_->RoundTrip(ctx, *req.value);
  if (res.err) {
    state::metrics().countEngineError();
    return klumo::newError("Cannot connect to the Docker Engine at " + host_.text + ": " +
                           res.err.text());
  }
  return std::move(res.value);
}

klumo::Result<EngineReply> EngineApi::call(const char* method, const std::string& path,
                                           const std::string& body, const std::string& authHeader,
                                           std::chrono::milliseconds timeout) {
  auto ctx = klumo::Context::WithTimeout(klumo::Context::Background(),
                                         timeout.count() > 0 ? timeout : limits_.call);
  auto res = send(ctx, method, path, body, authHeader);
  if (res.err) return res.err;
  auto whole = klumo::http::readAll(*res.value->body, res.value->contentLength);
  res.value->body->Close();
  if (whole.err) {
    return klumo::newError("Cannot read the Docker Engine's answer at " + host_.text + ": " +
                           whole.err.text());
  }
  return EngineReply{res.value->statusCode, std::move(whole.value)};
}

klumo::Result<std::string> EngineApi::expect(const char* method, const std::string& path,
                                             const std::string& body,
                                             const std::string& authHeader) {
  auto r = call(method, path, body, authHeader);
  if (r.err) return r.err;
  // 304 is the Engine's "already so" (a container started twice).
  if (r.value.status >= 400) return refusal(r.value.status, r.value.body);
  return std::move(r.value.body);
}

klumo::Result<std::unique_ptr<klumo::http::Response>> EngineApi::follow(const klumo::Ctx& ctx,
                                                                        const std::string& path) {
  auto res = send(ctx, "GET", path, "", "");
  if (res.err) return res.err;
  if (res.value->statusCode >= 400) {
    // A refusal is short; a bound keeps a misbehaving peer from filling memory.
    auto text = klumo::http::readAll(*res.value->body, res.value->contentLength, 1 << 16);
    res.value->body->Close();
    return refusal(res.value->statusCode, text.value);
  }
  return std::move(res.value);
}

}  // namespace lumod::runtime
