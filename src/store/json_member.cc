#include "store/json_member.h"

#include <strings.h>

namespace klumo::shutil {

Error readTextMember(const nlohmann::json& obj, const std::string& name, std::string* out) {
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
    return newError("json: cannot unmarshal " + std::string(found->type_name()) +
                    " into the text member \"" + name + "\"");
  }
  *out = found->get<std::string>();
  return Error();
}

}  // namespace klumo::shutil
