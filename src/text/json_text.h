// Writing compact JSON as every JSON line of this tool shows it: no white
// space, members in the order written, and texts escaped so that the output
// is also safe to embed in HTML (<, > and & as \u003c, \u003e, \u0026).
//
// Records get JSON by an overload `void writeJson(JsonWriter&, const T&)`
// found by argument-dependent lookup; `json(value)` then gives the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klumo::text {

// Appends `s` as a JSON string: quote and backslash escaped, \b \f \n \r \t,
// other control characters as \u00XX, <, > and & as \u003c \u003e \u0026,
// U+2028 and U+2029 as \u2028 and \u2029 (they end lines in some readers),
// and each byte that is not valid UTF-8 as \ufffd. Other text stays UTF-8.
void appendJsonString(std::string& out, std::string_view s);

// How many of the first bytes of `s` appendJsonString writes as they are
// without looking further: printable ASCII but for " \\ < > &.
std::size_t plainPrefix(std::string_view s);

// The JSON text of a value with some of its strings left as holes, to be
// filled one value after another (a hundred thousand log lines) without the
// writer: made once from the writer's text of the value with kHole in place
// of each string, so the layout is the writer's own.
class JsonFrame {
 public:
  // Written "\u0001": no member name of this tool's records holds it.
  static constexpr std::string_view kHole = "\x01";

  explicit JsonFrame(std::string_view json);

  std::size_t holes() const { return pieces_.size() - 1; }

  // Appends the frame with `texts` (one per hole, in order) as its strings
  // and gives true when each text is written as it stands; otherwise it
  // appends nothing and gives false: write that value the general way.
  bool appendPlain(std::string& out, std::initializer_list<std::string_view> texts) const;

 private:
  // The text between the holes, their quotes included: holes() + 1 pieces.
  std::vector<std::string> pieces_;
};

// A compact writer that places the commas and colons. Use it in document
// order: open an object or array, give each member's key() before its value,
// close it.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);

  JsonWriter& string(std::string_view s);
  JsonWriter& integer(int64_t v);
  JsonWriter& unsignedInteger(uint64_t v);
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  // A value that is already JSON text, written as it is.
  JsonWriter& raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Starts over for another value, keeping the room already made.
  void clear();

 private:
  void beforeValue();

  std::string out_;
  // One entry per open object or array: whether a member was written yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

// Overloads for the plain kinds; records add their own beside their type.
inline void writeJson(JsonWriter& w, std::string_view v) { w.string(v); }
inline void writeJson(JsonWriter& w, const std::string& v) { w.string(v); }
inline void writeJson(JsonWriter& w, const char* v) { w.string(v); }
inline void writeJson(JsonWriter& w, bool v) { w.boolean(v); }
inline void writeJson(JsonWriter& w, int v) { w.integer(v); }
inline void writeJson(JsonWriter& w, long v) { w.integer(v); }
inline void writeJson(JsonWriter& w, long long v) { w.integer(v); }
inline void writeJson(JsonWriter& w, unsigned v) { w.unsignedInteger(v); }
inline void writeJson(JsonWriter& w, unsigned long v) { w.unsignedInteger(v); }
inline void writeJson(JsonWriter& w, unsigned long long v) { w.unsignedInteger(v); }

// An absent value (a list or map the service left out) is null.
template <class T>
void writeJson(JsonWriter& w, const std::optional<T>& v) {
  if (!v) {
    w.null();
    return;
  }
  writeJson(w, *v);
}

template <class T>
void writeJson(JsonWriter& w, const std::vector<T>& v) {
  w.beginArray();
  for (const T& e : v) writeJson(w, e);
  w.endArray();
}

// Keys come out in ascending byte order, as std::map keeps them.
template <class T>
void writeJson(JsonWriter& w, const std::map<std::string, T>& m) {
  w.beginObject();
  for (const auto& [k, e] : m) {
    w.key(k);
    writeJson(w, e);
  }
  w.endObject();
}

// json(value) appended to `out`, written through `scratch`: values written
// one after another (a hundred thousand log records) reuse one writer's
// room instead of each making its own.
template <class T>
void appendJson(std::string& out, JsonWriter& scratch, const T& value) {
  scratch.clear();
  writeJson(scratch, value);
  if (scratch.text() != "null") out += scratch.text();
}

// The value as compact JSON text, or an empty text when that text is null
// (so an absent list prints nothing).
template <class T>
std::string json(const T& value) {
  JsonWriter w;
  std::string out;
  appendJson(out, w, value);
  return out;
}

}  // namespace klumo::text
