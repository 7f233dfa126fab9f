// Log records re-coded into the bunyan log layout, so that bunyan's tools can
// read what the log search prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/json_text.h"

namespace klumo::text {

// The texts point into the record's own, which must outlive this.
struct recordBunyan {
  std::string_view InstanceID;  // "hostname"
  std::string_view Message;     // "msg"
  std::string_view Timestamp;   // "time", as the controller sent it
  std::string_view Type;        // "name": the output stream
  int64_t Pid = 0;              // "pid"
  int64_t Level = 20;           // "level"
  int64_t LogVersion = 0;       // "v"
};

// A message's level: that of the first level name (TRACE 10, DEBUG 20, INFO
// 30, WARN 40, ERROR 50, FATAL 60, tried from the most severe down,
// case-sensitive) found anywhere in it; 20 when none is.
int64_t bunyanLevel(std::string_view message);

// The record of one log line, at its message's level.
recordBunyan recode_bunyan(std::string_view instanceID, std::string_view message,
                           std::string_view timestamp, std::string_view type);

void writeJson(JsonWriter& w, const recordBunyan& r);

}  // namespace klumo::text
