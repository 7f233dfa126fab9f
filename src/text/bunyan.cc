#include "text/bunyan.h"

namespace klumo::text {

int64_t bunyanLevel(std::string_view message) {
  // Most severe first, so a line that mentions both ERROR and INFO counts as
  // an error.
  static constexpr std::pair<std::string_view, int64_t> kLevels[] = {
      {"FATAL", 60}, {"ERROR", 50}, {"WARN", 40}, {"INFO", 30}, {"DEBUG", 20}, {"TRACE", 10},
  };
  for (const auto& [name, level] : kLevels) {
    if (message.find(name) != std::string_view::npos) return level;
  }
  return 20;
}

recordBunyan recode_bunyan(std::string_view instanceID, std::string_view message,
                           std::string_view timestamp, std::string_view type) {
  recordBunyan r{instanceID, message, timestamp, type};
  r.Level = bunyanLevel(message);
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
