#include "text/bunyan.h"

namespace klumo::text {

recordBunyan recode_bunyan(std::string_view instanceID, std::string_view message,
                           std::string_view timestamp, std::string_view type) {
  // Most severe first, so a line that mentions both ERROR and INFO counts as
  // an error.
  static constexpr std::pair<std::string_view, int64_t> kLevels[] = {
      {"FATAL", 60}, {"ERROR", 50}, {"WARN", 40}, {"INFO", 30}, {"DEBUG", 20}, {"TRACE", 10},
  };
  recordBunyan r{std::string(instanceID), std::string(message), std::string(timestamp),
                 std::string(type)};
  for (const auto& [name, level] : kLevels) {
    if (message.find(name) != std::string_view::npos) {
      r.Level = level;
      break;
    }
  }
  return r;
}

void writeJson(JsonWriter& w, const recordBunyan& r) {
  w.beginObject();
  w.key("hostname").string(r.InstanceID);
  w.key("msg").string(r.Message);
  w.key("time").string(r.Timestamp);
  w.key("name").string(r.Type);
  w.key("pid").integer(r.Pid);
  w.key("level").integer(r.Level);
  w.key("v").integer(r.LogVersion);
  w.endObject();
}

}  // namespace klumo::text
