#include "docker/engine_client.h"

#include <nlohmann/json.hpp>

#include "docker/engine_errors.h"
#include "docker/engine_query.h"
#include "docker/image_name.h"
#include "http/request.h"
#include "os/pipe_relay.h"
#include "text/quote.h"

namespace klumo::docker {

namespace {

// References name request paths: one outside the image reference grammar
// (a "..", a "?") could steer the request to another Engine endpoint, so it
// is refused before anything is sent.
Error checkReference(const std::string& reference) {
  if (isValidReference(reference)) return Error();
  return newError("Error parsing reference: " + text::quote(reference) +
                  " is not a valid repository/tag");
}

using nlohmann::json;

constexpr const char* kRegistryAuthHeader = "X-Registry-Auth";

}  // namespace

Result<std::shared_ptr<EngineClient>> EngineClient::New(std::string_view host, std::string version,
                                                        http::Header headers) {
  Result<EngineHost> h = parseEngineHost(host);
  if (h.err) return h.err;
  std::shared_ptr<http::Transport> transport;
  if (h.value.proto == "unix") {
    transport =
        http::NewCurlTransport({.unixSocket = h.value.addr, .connectTimeout = kConnectTimeout});
  } else if (h.value.proto == "tcp") {
    transport = http::NewCurlTransport({.connectTimeout = kConnectTimeout});
  }
  std::shared_ptr<os::PipeRelay> relay;
  if (h.value.proto == "npipe") {
    auto opened = os::PipeRelay::open(h.value.addr);
    if (opened.err) return opened.err;
    relay = opened.value;
    transport = http::NewCurlTransport({.connectTimeout = kConnectTimeout});
  }
  auto client = std::shared_ptr<EngineClient>(
      new EngineClient(std::move(h.value), std::move(version), std::move(headers), transport));
  if (relay) {
    client->origin_ = "http://" + relay->address();
    client->relay_ = relay;
  }
  return client;
}

EngineClient::EngineClient(EngineHost host, std::string version, http::Header headers,
                           std::shared_ptr<http::Transport> transport)
    : host_(std::move(host)),
      version_(std::move(version)),
      headers_(std::move(headers)),
      transport_(std::move(transport)) {
  // Over a socket the URL's host only names the Host header.
  origin_ = host_.proto == "tcp" ? "http://" + host_.addr : "http://docker";
}

Result<std::unique_ptr<http::Response>> EngineClient::send(const Ctx& ctx,
                                                           const std::string& method,
                                                           const std::string& path,
                                                           const std::string& query,
                                                           const http::Header& extra) {
  std::string url = origin_ + escapePath(host_.basePath + "/v" + version_ + path);
  if (!query.empty()) url += "?" + query;
  auto req = http::NewRequest(method, url);
  if (req.err) return req.err;
  for (const auto& [name, values] : headers_) {
    for (const std::string& v : values) req.value->header.Add(name, v);
  }
  for (const auto& [name, values] : extra) {
    for (const std::string& v : values) req.value->header.Set(name, v);
  }
  // The relay can only close a connection it cannot carry on: a missing
  // pipe is told apart before the request, as a missing socket would be.
  if (relay_ && !relay_->present()) {
    if (Error done = ctx->err()) return done;
    return cannotConnect(host_.text);
  }
  auto resp = transport_->RoundTrip(ctx, *req.value);
  if (resp.err) return requestError(ctx, host_.text, resp.err);
  int code = resp.value->statusCode;
  if (code < 200 || code >= 400) {
    auto body = http::readAll(*resp.value->body);
    resp.value->body->Close();
    if (body.err) return requestError(ctx, host_.text, body.err);
    return responseError(*resp.value, body.value, url);
  }
  return resp;
}

Error EngineClient::call(const Ctx& ctx, const std::string& method, const std::string& path,
                         const std::string& query) {
  auto resp = send(ctx, method, path, query);
  if (resp.err) return resp.err;
  http::drainAndClose(*resp.value->body);
  return Error();
}

Result<std::string> EngineClient::ServerVersion(const Ctx& ctx) {
  auto resp = send(ctx, "GET", "/version", "");
  if (resp.err) return resp.err;
  auto body = http::readAll(*resp.value->body);
  resp.value->body->Close();
  if (body.err) return requestError(ctx, host_.text, body.err);
  json j = json::parse(body.value, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return badAnswer("version");
  auto v = j.find("Version");
  if (v == j.end() || v->is_null()) return std::string();
  if (!v->is_string()) return badAnswer("version");
  return v->get<std::string>();
}

Result<std::vector<ImageSummary>> EngineClient::ImageList(const Ctx& ctx,
                                                          const std::string& matchName) {
  auto resp = send(ctx, "GET", "/images/json", encodeQuery({{"filter", matchName}}));
  if (resp.err) return resp.err;
  auto body = http::readAll(*resp.value->body);
  resp.value->body->Close();
  if (body.err) return requestError(ctx, host_.text, body.err);
  json j = json::parse(body.value, nullptr, false);
  if (j.is_null()) return std::vector<ImageSummary>();
  if (j.is_discarded() || !j.is_array()) return badAnswer("image list");
  std::vector<ImageSummary> images;
  for (const json& item : j) {
    if (!item.is_object()) return badAnswer("image list");
    auto id = item.find("Id");
    if (id == item.end() || !id->is_string()) return badAnswer("image list");
    images.push_back({id->get<std::string>()});
  }
  return images;
}

Error EngineClient::ImageTag(const Ctx& ctx, const std::string& image,
                             const std::string& reference) {
  if (Error err = checkReference(reference)) return err;
  RepoTag rt = splitReference(reference);
  if (rt.tag.empty()) rt.tag = "latest";
  return call(ctx, "POST", "/images/" + image + "/tag",
              encodeQuery({{"repo", rt.repository}, {"tag", rt.tag}}));
}

Result<std::unique_ptr<http::Body>> EngineClient::stream(const Ctx& ctx, const std::string& path,
                                                         const std::string& query,
                                                         const std::string& registryAuth) {
  http::Header auth;
  auth.Set(kRegistryAuthHeader, registryAuth);
  auto resp = send(ctx, "POST", path, query, auth);
  if (resp.err) {
    auto* refused = resp.err.as<EngineResponseError>();
    if (refused == nullptr || refused->status() != 401) return resp.err;
    // The Engine wants other credentials: ask once more with none, and take
    // that answer as final.
    auth.Set(kRegistryAuthHeader, "");
    resp = send(ctx, "POST", path, query, auth);
    if (resp.err) return resp.err;
  }
  return std::move(resp.value->body);
}

Result<std::unique_ptr<http::Body>> EngineClient::ImagePush(const Ctx& ctx,
                                                            const std::string& reference,
                                                            const std::string& registryAuth) {
  if (Error err = checkReference(reference)) return err;
  RepoTag rt = splitReference(reference);
  return stream(ctx, "/images/" + rt.repository + "/push", encodeQuery({{"tag", rt.tag}}),
                registryAuth);
}

Result<std::unique_ptr<http::Body>> EngineClient::ImagePull(const Ctx& ctx,
                                                            const std::string& reference,
                                                            const std::string& registryAuth) {
  if (Error err = checkReference(reference)) return err;
  RepoTag rt = splitReference(reference);
  if (rt.tag.empty()) rt.tag = "latest";
  return stream(ctx, "/images/create", encodeQuery({{"fromImage", rt.repository}, {"tag", rt.tag}}),
                registryAuth);
}

Error EngineClient::ImageRemove(const Ctx& ctx, const std::string& image) {
  if (Error err = checkReference(image)) return err;
  return call(ctx, "DELETE", "/images/" + image, encodeQuery({{"noprune", "1"}}));
}

}  // namespace klumo::docker
