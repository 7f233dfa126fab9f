// Log records re-coded into the bunyan log layout, so that bunyan's tools can
// read what the log search prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/json_text.h"

namespace klumo::text {

struct recordBunyan {
  std::string InstanceID;  // "hostname"
  std::string Message;     // "msg"
  std::string Timestamp;   // "time", as the controller sent it
  std::string Type;        // "name": the output stream
  int64_t Pid = 0;         // "pid"
  int64_t Level = 20;      // "level"
  int64_t LogVersion = 0;  // "v"
};

// The record of one log line. The level is that of the first level name
// (TRACE 10, DEBUG 20, INFO 30, WARN 40, ERROR 50, FATAL 60, tried from the
// most severe down, case-sensitive) found anywhere in the message; 20 when
// none is.
recordBunyan recode_bunyan(std::string_view instanceID, std::string_view message,
                           std::string_view timestamp, std::string_view type);

void writeJson(JsonWriter& w, const recordBunyan& r);

}  // namespace klumo::text
