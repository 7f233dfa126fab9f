// The logs that instances write, and their search.
//
// An instance writes a few lines when it starts (on stdout, and a warning on
// stderr when its release has no health check), one when it is running and
// one when it is stopped. Every line carries its level inside the message
// ("INFO ...", "WARN ...") and a timestamp with milliseconds.
#pragma once

#include <string>

#include "api/records.h"
#include "lumod/model/call.h"

namespace lumod {

void logInstanceStart(const Call& c, const std::string& evon, const klumo::api::Release& r,
                      const std::string& region, const std::string& instance);
void logInstanceStop(const Call& c, const std::string& evon, const std::string& verstr,
                     const std::string& region, const std::string& instance);

// GET /evons/<evon>/releases/<verstr>/regions/<region>/logs/search
// from, to: milliseconds since 1970 (inclusive; empty means open);
// instance_id: one instance; keyword: text the message contains;
// type: stdout, stderr, or 0 / empty for both; size: the most recent this
// many records (default 100, at most 10000), oldest first.
Answer getLogsSearch(Call& c);

}  // namespace lumod
