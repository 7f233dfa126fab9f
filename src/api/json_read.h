// Checked readers from a parsed JSON value into record fields. The JSON
// library would convert silently (-5 into an unsigned field, 5.5 into an
// integer), so every field goes through one of these instead:
//   - unsigned fields take only non-negative integers that fit;
//   - timestamps must be RFC 3339 texts;
//   - a value of the wrong JSON type fails;
//   - null or an absent member leaves the field as it is, and clears a list,
//     map or optional record;
//   - unknown members are ignored.
// The first failure is kept and stops the rest of the decoding, so a record
// holds what was decoded before it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"
#include "base/error.h"

namespace klumo::api {

using Json = nlohmann::json;

// The state of one decoding: the first failure and where the reader is.
class Decoder {
 public:
  bool failed() const { return static_cast<bool>(err_); }
  const Error& err() const { return err_; }

  // Records a failure unless one is already kept.
  void fail(Error e);
  // "json: cannot unmarshal <what got is> into <where> of type <type>".
  void typeError(const Json& got, std::string_view type);

  // The field being read, for messages: record and member name.
  void enter(std::string_view record, std::string_view member);
  void leave();

 private:
  Error err_;
  std::vector<std::string> where_;
};

void readJson(Decoder& d, const Json& j, std::string& out);
void readJson(Decoder& d, const Json& j, bool& out);
void readJson(Decoder& d, const Json& j, uint64_t& out);
void readJson(Decoder& d, const Json& j, uint32_t& out);
void readJson(Decoder& d, const Json& j, int64_t& out);
void readJson(Decoder& d, const Json& j, double& out);
void readJson(Decoder& d, const Json& j, text::Time& out);
void readJson(Decoder& d, const Json& j, AnyJson& out);
void readJson(Decoder& d, const Json& j, SamplePair& out);

// The type name shown in messages.
template <class T>
struct JsonTypeName;

template <class T>
void readJson(Decoder& d, const Json& j, std::vector<T>& out) {
  if (j.is_null()) {
    out.clear();
    return;
  }
  if (!j.is_array()) {
    d.typeError(j, "[]" + std::string(JsonTypeName<T>::get()));
    return;
  }
  out.clear();
  out.reserve(j.size());
  for (const Json& e : j) {
    readJson(d, e, out.emplace_back());
    if (d.failed()) return;
  }
}

template <class T>
void readJson(Decoder& d, const Json& j, std::map<std::string, T>& out) {
  if (j.is_null()) {
    out.clear();
    return;
  }
  if (!j.is_object()) {
    d.typeError(j, "map[string]" + std::string(JsonTypeName<T>::get()));
    return;
  }
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    readJson(d, it.value(), out[it.key()]);
    if (d.failed()) return;
  }
}

template <class T>
void readJson(Decoder& d, const Json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  readJson(d, j, out.emplace());
}

// Reads the members of one object into a record. A value that is neither an
// object nor null fails with the record's name.
class ObjectReader {
 public:
  static constexpr bool kWrites = false;

  ObjectReader(Decoder& d, const Json& j, std::string_view record);

  template <class T>
  ObjectReader& field(std::string_view member, T& out) {
    if (!active_ || d_.failed()) return *this;
    auto it = j_.find(member);
    if (it == j_.end()) return *this;
    d_.enter(record_, member);
    readJson(d_, *it, out);
    d_.leave();
    return *this;
  }
  // Omitting matters only when writing; a reader takes the member if present.
  template <class T>
  ObjectReader& omitEmpty(std::string_view member, T& out) {
    return field(member, out);
  }

 private:
  Decoder& d_;
  const Json& j_;
  std::string_view record_;
  bool active_;
};

template <>
struct JsonTypeName<std::string> {
  static const char* get() { return "string"; }
};
template <>
struct JsonTypeName<bool> {
  static const char* get() { return "bool"; }
};
template <>
struct JsonTypeName<uint64_t> {
  static const char* get() { return "uint64"; }
};
template <>
struct JsonTypeName<uint32_t> {
  static const char* get() { return "uint32"; }
};
template <>
struct JsonTypeName<int64_t> {
  static const char* get() { return "int64"; }
};
template <>
struct JsonTypeName<double> {
  static const char* get() { return "float64"; }
};
template <>
struct JsonTypeName<text::Time> {
  static const char* get() { return "time"; }
};
template <>
struct JsonTypeName<AnyJson> {
  static const char* get() { return "any"; }
};
template <>
struct JsonTypeName<SamplePair> {
  static const char* get() { return "[2]any"; }
};
template <class T>
struct JsonTypeName<std::vector<T>> {
  static std::string get() { return "[]" + std::string(JsonTypeName<T>::get()); }
};
template <class T>
struct JsonTypeName<std::map<std::string, T>> {
  static std::string get() { return "map[string]" + std::string(JsonTypeName<T>::get()); }
};

// Parses the first JSON value of `body`; text after it is not looked at, as a
// streaming reader of a response body would leave it. An empty body fails
// with "EOF".
Error parseJsonValue(std::string_view body, Json& out);
// The same, counting in `named` the members of the top object named `name`
// (escapes decoded): of repeated members, the last is the one kept.
Error parseJsonValue(std::string_view body, Json& out, std::string_view name, int& named);

}  // namespace klumo::api
