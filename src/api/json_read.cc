#include "api/json_read.h"

#include <limits>

#include "text/time_parse.h"

namespace klumo::api {

namespace {

// What a JSON value is, as a type-mismatch message names it: numbers with
// their literal, other kinds by their kind.
std::string describe(const Json& j) {
  switch (j.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number " + j.dump();
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return j.type_name();
  }
}

// The JSON library's messages start with an internal tag such as
// "[json.exception.parse_error.101] " and may end by echoing raw body bytes;
// neither belongs in a message for the user.
std::string cleanLibraryMessage(std::string msg) {
  if (!msg.empty() && msg[0] == '[') {
    auto close = msg.find("] ");
    if (close != std::string::npos) msg.erase(0, close + 2);
  }
  auto echo = msg.find("; last read:");
  if (echo != std::string::npos) msg.erase(echo);
  return "json: " + msg;
}

bool onlySpace(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Far deeper than any controller document; a value nested deeper is refused
// before parsing, because writing it back (as a monitoring sample is kept)
// recurses once per level.
constexpr int kMaxDepth = 200;

// Whether the first value of `s` nests arrays and objects deeper than
// kMaxDepth. Brackets inside texts do not count.
bool tooDeep(std::string_view s) {
  int depth = 0;
  bool inText = false, escaped = false;
  for (char c : s) {
    if (inText) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inText = false;
      }
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      if (--depth <= 0) return false;
    } else if (depth == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return false;  // a scalar: nothing nests
    }
  }
  return false;
}

}  // namespace

void Decoder::fail(Error e) {
  if (!err_) err_ = std::move(e);
}

void Decoder::typeError(const Json& got, std::string_view type) {
  std::string where = where_.empty() ? "value" : "field " + where_.back();
  fail(newError("json: cannot unmarshal " + describe(got) + " into " + where + " of type " +
                std::string(type)));
}

void Decoder::enter(std::string_view record, std::string_view member) {
  where_.push_back(std::string(record) + "." + std::string(member));
}

void Decoder::leave() { where_.pop_back(); }

void readJson(Decoder& d, const Json& j, std::string& out) {
  if (j.is_null()) return;
  if (!j.is_string()) return d.typeError(j, "string");
  out = j.get_ref<const std::string&>();
}

void readJson(Decoder& d, const Json& j, bool& out) {
  if (j.is_null()) return;
  if (!j.is_boolean()) return d.typeError(j, "bool");
  out = j.get<bool>();
}

// A literal with a minus sign is a signed integer to the parser, even -0,
// so only the unsigned kind is a valid unsigned value.
void readJson(Decoder& d, const Json& j, uint64_t& out) {
  if (j.is_null()) return;
  if (!j.is_number_unsigned()) return d.typeError(j, "uint64");
  out = j.get<uint64_t>();
}

void readJson(Decoder& d, const Json& j, uint32_t& out) {
  if (j.is_null()) return;
  if (!j.is_number_unsigned() || j.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return d.typeError(j, "uint32");
  }
  out = static_cast<uint32_t>(j.get<uint64_t>());
}

void readJson(Decoder& d, const Json& j, int64_t& out) {
  if (j.is_null()) return;
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
  } else if (j.is_number_unsigned() &&
             j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(j.get<uint64_t>());
  } else {
    d.typeError(j, "int64");
  }
}

void readJson(Decoder& d, const Json& j, double& out) {
  if (j.is_null()) return;
  if (!j.is_number()) return d.typeError(j, "float64");
  out = j.get<double>();
}

void readJson(Decoder& d, const Json& j, text::Time& out) {
  if (j.is_null()) return;
  if (!j.is_string()) return d.typeError(j, "time");
  auto parsed = text::parseRFC3339(j.get_ref<const std::string&>());
  if (parsed.err) return d.fail(parsed.err);
  out = parsed.value;
}

void readJson(Decoder&, const Json& j, AnyJson& out) {
  out.raw = j.is_null() ? std::string() : j.dump();
}

void readJson(Decoder& d, const Json& j, SamplePair& out) {
  if (j.is_null()) return;
  if (!j.is_array()) return d.typeError(j, "[2]any");
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = i < j.size() ? AnyJson{j[i].is_null() ? "" : j[i].dump()} : AnyJson{};
  }
}

ObjectReader::ObjectReader(Decoder& d, const Json& j, std::string_view record)
    : d_(d), j_(j), record_(record), active_(j.is_object()) {
  if (!j.is_object() && !j.is_null()) d.typeError(j, record);
}

namespace {

// The DOM the JSON library builds from a value, counting the members of the
// top object named `name` as it goes.
class CountingDom {
 public:
  CountingDom(Json& out, std::string_view name, int& named)
      : dom_(out), name_(name), named_(named) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    ++depth_;
    return dom_.start_object(n);
  }
  bool key(Json::string_t& k) {
    if (depth_ == 1 && k == name_) ++named_;
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    ++depth_;
    return dom_.start_array(n);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::string_view name_;
  int& named_;
  int depth_ = 0;
};

// Parses the first value of `body` with `parse(first, last)`, which reads it
// into a value or throws the library's error.
template <class Parse>
Error parseFirstValue(std::string_view body, Parse parse) {
  if (onlySpace(body)) return newError("EOF");
  if (tooDeep(body)) {
    return newError("json: nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  try {
    parse(body.data(), body.data() + body.size());
  } catch (const Json::exception& e) {
    return newError(cleanLibraryMessage(e.what()));
  }
  return {};
}

}  // namespace

// The first value only, as a stream decoder reads it; whatever follows is not
// looked at (not strict). Read from the bytes in place: a std::istream over
// them would build the classic locale, which nothing else of a command needs.
Error parseJsonValue(std::string_view body, Json& out) {
  return parseFirstValue(body, [&out](const char* first, const char* last) {
    nlohmann::detail::json_sax_dom_parser<Json> dom(out, true);
    Json::sax_parse(first, last, &dom, Json::input_format_t::json, /*strict=*/false);
  });
}

Error parseJsonValue(std::string_view body, Json& out, std::string_view name, int& named) {
  named = 0;
  return parseFirstValue(body, [&](const char* first, const char* last) {
    CountingDom dom(out, name, named);
    Json::sax_parse(first, last, &dom, Json::input_format_t::json, /*strict=*/false);
  });
}

}  // namespace klumo::api
