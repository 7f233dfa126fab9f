#include "docker/registry_auth.h"

#include "base/base64.h"
#include "text/json_text.h"

namespace klumo::docker {

namespace {

// Members in ascending order of their names, the empty ones included.
std::string credentials(std::string_view user, std::string_view token, std::string_view address) {
  text::JsonWriter w;
  w.beginObject();
  w.key("auth").string("");
  w.key("email").string("");
  w.key("password").string(token);
  w.key("serveraddress").string(address);
  w.key("username").string(user);
  w.endObject();
  return base64Encode(w.text());
}

}  // namespace

std::string genDockerAuth(std::string_view token, std::string_view registryAddress) {
  return credentials(kPushUser, token, registryAddress);
}

std::string genDockerAuthForPull(std::string_view token, std::string_view registryAddress) {
  return credentials(kPullUser, token, registryAddress);
}

}  // namespace klumo::docker
