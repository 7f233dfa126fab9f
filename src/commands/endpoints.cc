#include "commands/endpoints.h"

#include "store/files.h"
#include "store/json_member.h"

#ifndef KLUMOCTL_PROD_URL
#error "the build supplies KLUMOCTL_PROD_URL, the production controller"
#endif

namespace klumo::commands {

env envProd() {
  // The host of the https URL, as its default port names it.
  std::string url = KLUMOCTL_PROD_URL;
  std::string host = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
  host = host.substr(0, host.find_first_of(":/"));
  return {url, host + ":443", ""};
}

env envLocal() { return {"http://127.0.0.1:3214", "127.0.0.1:3214", ""}; }

Result<env> decodeHostsConfig(const std::string& content) {
  auto doc = shutil::parseJsonDocument(content);
  if (!doc.ok()) return doc.err;
  // A literal null would leave no record to use; it is refused like any
  // other document that is not an object.
  if (!doc.value.is_object()) {
    return newError("json: cannot unmarshal " + std::string(doc.value.type_name()) +
                    " into value of type env");
  }
  env e;
  const struct {
    const char* member;
    std::string* field;
  } members[] = {{"lumo-controller", &e.LumoController},
                 {"lumo-host", &e.LumoHost},
                 {"indexd", &e.Indexd}};
  for (const auto& m : members) {
    if (Error err = shutil::readTextMember(doc.value, "env", m.member, m.field)) return err;
  }
  return e;
}

Result<env> getEvonEnv(bool local, const std::string& hostsConfigFile) {
  if (local) return envLocal();
  if (hostsConfigFile.empty()) return envProd();
  auto content = osl::readFile(hostsConfigFile);
  if (!content.ok()) {
    return makeError<hostsConfigError>("Read hostsConfigFile error: " + content.err.text());
  }
  auto decoded = decodeHostsConfig(content.value);
  if (!decoded.ok()) {
    return makeError<hostsConfigError>("Unmarshal hostsConfigFile error: " + decoded.err.text());
  }
  return decoded;
}

}  // namespace klumo::commands
