#include "lumod/runtime/engine_api.h"

#include <nlohmann/json.hpp>

#include "lumod/state/metrics.h"

namespace lumod::runtime {
namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

}  // namespace

klumo::Result<std::unique_ptr<EngineApi>> EngineApi::open(const std::string& address) {
  auto host = klumo::docker::parseEngineHost(address);
  if (host.err) return host.err;
  if (host.value.proto != "unix" && host.value.proto != "tcp") {
    return klumo::newError("the Docker Engine address " + address + " is not unix:// or tcp://");
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return klumo::newError("cannot set up a connection to the Docker Engine");
  return std::unique_ptr<EngineApi>(new EngineApi(std::move(host.value), curl));
}

EngineApi::~EngineApi() { curl_easy_cleanup(curl_); }

klumo::Result<EngineReply> EngineApi::call(const char* method, const std::string& path,
                                           const std::string& body, const std::string& authHeader,
                                           long timeoutMs) {
  curl_easy_reset(curl_);
  std::string url;
  if (host_.proto == "unix") {
    curl_easy_setopt(curl_, CURLOPT_UNIX_SOCKET_PATH, host_.addr.c_str());
    url = "http://docker" + std::string(kEngineApi) + path;
  } else {
    url = "http://" + host_.addr + host_.basePath + kEngineApi + path;
  }
  EngineReply reply;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  std::string auth = "X-Registry-Auth: " + authHeader;
  if (!authHeader.empty()) headers = curl_slist_append(headers, auth.c_str());
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
  if (std::string(method) == "POST" || !body.empty()) {
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode rc = curl_easy_perform(curl_);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    state::metrics().countEngineError();
    return klumo::newError("Cannot connect to the Docker Engine at " + host_.text + ": " +
                           curl_easy_strerror(rc));
  }
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

klumo::Result<std::string> EngineApi::expect(const char* method, const std::string& path,
                                             const std::string& body,
                                             const std::string& authHeader) {
  auto r = call(method, path, body, authHeader);
  if (r.err) return r.err;
  // 304 is the Engine's "already so" (a container started twice).
  if (r.value.status >= 400) {
    state::metrics().countEngineError();
    auto j = nlohmann::json::parse(r.value.body, nullptr, false);
    std::string message =
        j.is_object() && j["message"].is_string() ? j["message"].get<std::string>() : r.value.body;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    if (message.empty()) message = "status " + std::to_string(r.value.status);
    return klumo::newError("Error response from daemon: " + message);
  }
  return std::move(r.value.body);
}

}  // namespace lumod::runtime
