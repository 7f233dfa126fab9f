// The JSON readers and writers of every controller record (internal to the
// api module; other modules use codec.h). Each record describes its members
// once, in a `fields` function that both directions share, so the order and
// the omit rules cannot drift apart between decoding and encoding.
#pragma once

#include <type_traits>

#include "api/json_read.h"
#include "api/json_write.h"
#include "api/record_list.h"
#include "api/records.h"
#include "api/records_admin.h"
#include "api/url.h"

namespace klumo::api {

#define KLUMO_API_DECLARE_CODEC(R)                                             \
  void readJson(Decoder& d, const Json& j,                                     \
                R& out); /* NOLINT(bugprone-macro-parentheses): R is a type */ \
  template <>                                                                  \
  struct JsonTypeName<R> {                                                     \
    static const char* get() { return #R; }                                    \
  };
KLUMO_API_RECORDS(KLUMO_API_DECLARE_CODEC)
#undef KLUMO_API_DECLARE_CODEC

// The record as a `fields` function sees it: const when writing.
template <class T, class Visitor>
using Like = std::conditional_t<Visitor::kWrites, const T, T>;

// The writing side of a `fields` function.
struct ObjectFields {
  static constexpr bool kWrites = true;
  text::JsonWriter& w;

  template <class T>
  ObjectFields& field(std::string_view name, const T& v) {
    w.key(name);
    writeJson(w, v);
    return *this;
  }
  // Left out when its text, list or map is empty, or it is absent.
  template <class T>
  ObjectFields& omitEmpty(std::string_view name, const T& v) {
    if (!isEmpty(v)) field(name, v);
    return *this;
  }

 private:
  template <class T>
  static bool isEmpty(const T& v) {
    return v.empty();
  }
  template <class T>
  static bool isEmpty(const std::optional<T>& v) {
    if (!v) return true;
    if constexpr (requires { v->empty(); }) return v->empty();
    return false;
  }
};

// The query side of a `fields` function, for the argument records sent as
// a query: their JSON member names are the query keys.
struct QueryFields {
  static constexpr bool kWrites = true;
  Query& q;

  QueryFields& field(std::string_view name, const std::string& v) {
    q.add(std::string(name), v);
    return *this;
  }
};

// The argument records that travel as a query.
// clang-format off
#define KLUMO_API_QUERY_RECORDS(X) \
  X(ImageTokenArgs)                \
  X(EvonsInstancesListArgs)        \
  X(LogSearchArgs)                 \
  X(GetMonitorsArg)                \
  X(AutoscalActionArgs)            \
  X(EvonsAutoscalingsLogsArgs)
// clang-format on

#define KLUMO_API_DECLARE_QUERY(R) Query toQuery(const R& v);
KLUMO_API_QUERY_RECORDS(KLUMO_API_DECLARE_QUERY)
#undef KLUMO_API_DECLARE_QUERY

// Defines toQuery of record R from its `fields` function.
#define KLUMO_API_DEFINE_QUERY(R) \
  Query toQuery(const R& v) {     \
    Query q;                      \
    QueryFields o{q};             \
    fields(o, v);                 \
    return q;                     \
  }

// Defines readJson and writeJson of record R from its `fields` function.
#define KLUMO_API_DEFINE_CODEC(R)                                               \
  void readJson(Decoder& d, const Json& j,                                      \
                R& out) { /* NOLINT(bugprone-macro-parentheses): R is a type */ \
    ObjectReader o(d, j, #R);                                                   \
    fields(o, out);                                                             \
  }                                                                             \
  void writeJson(text::JsonWriter& w, const R& v) {                             \
    w.beginObject();                                                            \
    ObjectFields o{w};                                                          \
    fields(o, v);                                                               \
    w.endObject();                                                              \
  }

}  // namespace klumo::api
