// The Docker Engine's HTTP API, version 1.20, over the address DOCKER_HOST
// names: the handful of image operations push and pull need. Each operation
// is one request; failures carry the Engine's own message or a connection
// error naming the address.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "docker/engine_host.h"
#include "http/body.h"
#include "http/header.h"
#include "http/transport.h"

namespace klumo::os {
class PipeRelay;
}  // namespace klumo::os

namespace klumo::docker {

// A refusal by the Engine (status 400 and up): "Error response from daemon: ...".
class EngineResponseError : public ErrorBase {
 public:
  EngineResponseError(int status, std::string text) : status_(status), text_(std::move(text)) {}
  std::string text() const override { return text_; }
  int status() const { return status_; }

 private:
  int status_;
  std::string text_;
};

struct ImageSummary {
  std::string id;
};

class EngineClient {
 public:
  // A client for `host` speaking API `version` ("1.20") and adding `headers`
  // to every request. Creating it does not contact the Engine; it fails on an
  // address that cannot be parsed or used on this system.
  static Result<std::shared_ptr<EngineClient>> New(std::string_view host, std::string version,
                                                   http::Header headers);

  // The "Version" member of GET /version.
  Result<std::string> ServerVersion(const Ctx& ctx);
  // GET /images/json?filter=NAME: the images whose name matches.
  Result<std::vector<ImageSummary>> ImageList(const Ctx& ctx, const std::string& matchName);
  // POST /images/IMAGE/tag?repo=..&tag=.. (the tag "latest" when `reference`
  // has none).
  Error ImageTag(const Ctx& ctx, const std::string& image, const std::string& reference);
  // POST /images/REPOSITORY/push?tag=.. with X-Registry-Auth: the progress
  // stream, to be read to its end and closed.
  Result<std::unique_ptr<http::Body>> ImagePush(const Ctx& ctx, const std::string& reference,
                                                const std::string& registryAuth);
  // POST /images/create?fromImage=..&tag=.. with X-Registry-Auth.
  Result<std::unique_ptr<http::Body>> ImagePull(const Ctx& ctx, const std::string& reference,
                                                const std::string& registryAuth);
  // DELETE /images/IMAGE?noprune=1: drops the name, never forced.
  Error ImageRemove(const Ctx& ctx, const std::string& image);

  const EngineHost& host() const { return host_; }

 private:
  EngineClient(EngineHost host, std::string version, http::Header headers,
               std::shared_ptr<http::Transport> transport);

  Result<std::unique_ptr<http::Response>> send(const Ctx& ctx, const std::string& method,
                                               const std::string& path, const std::string& query,
                                               const http::Header& extra = {});
  // A push or pull: on 401 asked once more with empty registry credentials.
  Result<std::unique_ptr<http::Body>> stream(const Ctx& ctx, const std::string& path,
                                             const std::string& query,
                                             const std::string& registryAuth);
  // send() for a request whose answer is only success or failure.
  Error call(const Ctx& ctx, const std::string& method, const std::string& path,
             const std::string& query);

  EngineHost host_;
  std::string version_;
  http::Header headers_;
  std::shared_ptr<http::Transport> transport_;
  std::string origin_;  // "http://docker" or "http://host:port"
  // A named pipe's loopback relay, kept as long as the client.
  std::shared_ptr<os::PipeRelay> relay_;
};

}  // namespace klumo::docker
