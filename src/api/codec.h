// JSON documents of the controller records, for the client, the local
// controller (which decodes request bodies and answers with records) and the
// commands that print records as JSON.
//
// decodeJson reads the first JSON value of `body` into `out` with the checked
// rules of the API: unsigned fields refuse negative and fractional numbers,
// timestamps must be RFC 3339 texts, a wrong JSON type fails, null or an
// absent list gives an empty list, unknown members are ignored. On failure
// `out` keeps what was decoded before it.
//
// encodeJson writes compact JSON: members in record order, empty members left
// out where the record says so, <, > and & escaped as \u003c, \u003e, \u0026.
//
// Both are provided for every record of records.h and records_admin.h, for
// lists of them, and for texts, lists of texts, EnvMap and optional EnvMap.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::api {

template <class T>
Error decodeJson(std::string_view body, T& out);

template <class T>
std::string encodeJson(const T& value);

}  // namespace klumo::api
