// Plain requests to one Docker Engine (unix:// or tcp://), for lumod's
// runtime: the method, path and JSON body go out as given; the answer comes
// back whole. One object serves one thread at a time.
#pragma once

#include <curl/curl.h>

#include <string>

#include "base/error.h"
#include "docker/engine_host.h"

namespace lumod::runtime {

// The API version lumod speaks: Engine 19.03 and later (Init, NanoCpus).
inline constexpr const char* kEngineApi = "/v1.40";

struct EngineReply {
  long status = 0;
  std::string body;
};

class EngineApi {
 public:
  static klumo::Result<std::unique_ptr<EngineApi>> open(const std::string& address);
  ~EngineApi();
  EngineApi(const EngineApi&) = delete;
  EngineApi& operator=(const EngineApi&) = delete;

  // `path` starts with "/" and goes after the API version; `authHeader`, when
  // not empty, is sent as X-Registry-Auth. Fails when no answer came.
  klumo::Result<EngineReply> call(const char* method, const std::string& path,
                                  const std::string& body = "", const std::string& authHeader = "",
                                  long timeoutMs = 60000);

  // The request that must succeed: a status of 400 and up is an error with
  // the Engine's own message.
  klumo::Result<std::string> expect(const char* method, const std::string& path,
                                    const std::string& body = "",
                                    const std::string& authHeader = "");

  const std::string& address() const { return host_.text; }

 private:
  EngineApi(klumo::docker::EngineHost host, CURL* curl) : host_(std::move(host)), curl_(curl) {}

  klumo::docker::EngineHost host_;
  CURL* curl_;
};

}  // namespace lumod::runtime
