// JSON writers of the controller records, beside the records so that the
// text module's JSON helpers find them: `text::json(record)` gives the
// compact text a command prints, with members in record order and <, > and
// & escaped.
#pragma once

#include "api/record_list.h"
#include "api/records.h"
#include "api/records_admin.h"
#include "text/json_text.h"
#include "text/time.h"

namespace klumo::api {

#define KLUMO_API_DECLARE_WRITER(R) void writeJson(text::JsonWriter& w, const R& v);
KLUMO_API_RECORDS(KLUMO_API_DECLARE_WRITER)
#undef KLUMO_API_DECLARE_WRITER

// RFC 3339 with the fraction of a second when it is not zero, in the offset
// the time was written with.
void writeJson(text::JsonWriter& w, const text::Time& v);
// The shortest decimal text that reads back as the same number.
void writeJson(text::JsonWriter& w, double v);
// The value's JSON text as kept; null when empty.
void writeJson(text::JsonWriter& w, const AnyJson& v);
void writeJson(text::JsonWriter& w, const SamplePair& v);

}  // namespace klumo::api
