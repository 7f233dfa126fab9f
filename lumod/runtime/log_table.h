// The table of instance log lines that log search reads; every runtime
// writes its instances' lines here.
#pragma once

#include <cstdint>
#include <string>

#include "lumod/state/store.h"

namespace lumod::runtime {

struct LogLine {
  std::string evon, verstr, region, instance;
  int64_t atMs = 0;
  std::string type;  // "stdout" or "stderr"
  std::string message;
};

void appendLog(const state::Tx& tx, const LogLine& line);

}  // namespace lumod::runtime
