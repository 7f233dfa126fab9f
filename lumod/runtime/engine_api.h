// Requests to one Docker Engine (unix:// or tcp://), for lumod's runtime,
// over the project's HTTP client: the method, path and JSON body go out as
// given; the answer comes back whole, or as a stream for the Engine's
// follow answers (logs, events). One object may serve many threads at once:
// each request takes a connection of its own from the transport's pool.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "docker/engine_host.h"

namespace klumo::http {
class Transport;
struct Response;
}  // namespace klumo::http

namespace lumod::runtime {

// The API version lumod speaks: Engine 19.03 and later (Init, NanoCpus).
inline constexpr const char* kEngineApi = "/v1.40";

struct EngineReply {
  long status = 0;
  std::string body;
};

// How long the Engine may take: to accept a connection, and to answer a
// plain request whole. Follow streams have no overall limit.
struct EngineLimits {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds call{60000};
};

class EngineApi {
 public:
  static klumo::Result<std::unique_ptr<EngineApi>> open(const std::string& address,
                                                        EngineLimits limits = {});
  ~EngineApi();
  EngineApi(const EngineApi&) = delete;
  EngineApi& operator=(const EngineApi&) = delete;

  // `path` starts with "/" and goes after the API version; `authHeader`, when
  // not empty, is sent as X-Registry-Auth. Fails when no answer came; a zero
  // `timeout` means the limits' own.
  klumo::Result<EngineReply> call(const char* method, const std::string& path,
                                  const std::string& body = "", const std::string& authHeader = "",
                                  std::chrono::milliseconds timeout = {});

  // The request that must succeed: a status of 400 and up is an error with
  // the Engine's own message.
  klumo::Result<std::string> expect(const char* method, const std::string& path,
                                    const std::string& body = "",
                                    const std::string& authHeader = "");

  // A GET whose answer is read as it arrives, until `ctx` is done or the
  // Engine ends it; a status of 400 and up is an error as for expect.
  klumo::Result<std::unique_ptr<klumo::http::Response>> follow(const klumo::Ctx& ctx,
                                                               const std::string& path);

  const std::string& address() const { return host_.text; }
  const EngineLimits& limits() const { return limits_; }

 private:
  EngineApi(klumo::docker::EngineHost host, EngineLimits limits,
            std::shared_ptr<klumo::http::Transport> transport);
  klumo::Result<std::unique_ptr<klumo::http::Response>> send(const klumo::Ctx& ctx,
                                                             const char* method,
                                                             const std::string& path,
                                                             const std::string& body,
                                                             const std::string& authHeader);

  klumo::docker::EngineHost host_;
  EngineLimits limits_;
  std::shared_ptr<klumo::http::Transport> transport_;
};

}  // namespace lumod::runtime
