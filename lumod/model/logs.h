// The search of the lines that instances wrote (the runtime records them).
#pragma once

#include <string>

#include "api/records.h"
#include "lumod/model/call.h"

namespace lumod::model {

// GET /evons/<evon>/releases/<verstr>/regions/<region>/logs/search
// from, to: milliseconds since 1970 (inclusive; empty means open);
// instance_id: one instance; keyword: text the message contains;
// type: stdout, stderr, or 0 / empty for both; size: the most recent this
// many records (default 100, at most 10000), oldest first.
Answer getLogsSearch(Call& c);

}  // namespace lumod::model
