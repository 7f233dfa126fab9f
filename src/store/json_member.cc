#include "store/json_member.h"

#include <strings.h>

namespace klumo::store {

Result<nlohmann::json> parseJsonDocument(const std::string& text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at ...; last read: '...'":
    // the tag is internal and the echo may quote a secret.
    std::string msg = e.what();
    auto tagEnd = msg.find("] ");
    if (!msg.empty() && msg[0] == '[' && tagEnd != std::string::npos) msg.erase(0, tagEnd + 2);
    msg = msg.substr(0, msg.find("; last read"));
    return newError("json: " + msg);
  }
}

Error readTextMember(const nlohmann::json& obj, const std::string& record, const std::string& name,
                     std::string* out) {
  const nlohmann::json* found = nullptr;
  auto exact = obj.find(name);
  if (exact != obj.end()) {
    found = &*exact;
  } else {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      if (strcasecmp(it.key().c_str(), name.c_str()) == 0) {
        found = &it.value();
        break;
      }
    }
  }
  if (found == nullptr || found->is_null()) return Error();
  if (!found->is_string()) {
    std::string got = found->is_number() ? "number " + found->dump() : found->type_name();
    if (found->is_boolean()) got = "bool";
    return newError("json: cannot unmarshal " + got + " into field " + record + "." + name +
                    " of type string");
  }
  *out = found->get<std::string>();
  return Error();
}

}  // namespace klumo::store
