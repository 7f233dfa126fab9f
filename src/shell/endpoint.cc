#include "shell/endpoint.h"

#include "os/files.h"
#include "shell/build_settings.h"
#include "store/json_member.h"

namespace klumo::shell {

Endpoint envProd() {
  // The host of the https URL, at the port the scheme implies.
  std::string url = settings::prodURL();
  auto scheme = url.find("://");
  std::string host = url.substr(scheme == std::string::npos ? 0 : scheme + 3);
  host = host.substr(0, host.find_first_of(":/"));
  return {url, host + ":443", ""};
}

Endpoint envLocal() { return {"http://127.0.0.1:3214", "127.0.0.1:3214", ""}; }

Result<Endpoint> decodeHostsConfig(const std::string& content) {
  auto doc = store::parseJsonDocument(content);
  if (!doc.ok()) return doc.err;
  // A literal null would leave no record to use; it is refused like any
  // other document that is not an object.
  if (!doc.value.is_object()) {
    return newError("json: cannot unmarshal " + std::string(doc.value.type_name()) +
                    " into value of type env");
  }
  Endpoint e;
  const struct {
    const char* member;
    std::string* field;
  } members[] = {
      {"lumo-controller", &e.LumoController}, {"lumo-host", &e.LumoHost}, {"indexd", &e.Indexd}};
  for (const auto& m : members) {
    if (Error err = store::readTextMember(doc.value, "env", m.member, m.field)) return err;
  }
  return e;
}

Result<Endpoint> getEvonEnv(const rootArgs& root) {
  if (root.local) return envLocal();
  if (root.hostsConfigFile.empty()) return envProd();
  auto content = os::readFile(root.hostsConfigFile);
  if (!content.ok()) {
    return makeError<hostsConfigError>("Read hostsConfigFile error: " + content.err.text());
  }
  auto decoded = decodeHostsConfig(content.value);
  if (!decoded.ok()) {
    return makeError<hostsConfigError>("Unmarshal hostsConfigFile error: " + decoded.err.text());
  }
  return decoded;
}

}  // namespace klumo::shell
