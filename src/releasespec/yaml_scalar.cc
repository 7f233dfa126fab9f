#include "releasespec/yaml_scalar.h"

#include <array>
#include <limits>

namespace klumo::releasespec {

namespace {

constexpr std::string_view kYamlTagPrefix = "tag:yaml.org,2002:";

bool isNull(std::string_view v) {
  return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

bool isBool(std::string_view v) {
  static constexpr std::array<std::string_view, 22> words = {
      "y",    "Y",    "yes",   "Yes",   "YES",   "n",  "N",  "no", "No",  "NO",  "true",
      "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"};
  for (auto w : words) {
    if (v == w) return true;
  }
  return false;
}

std::string withoutUnderscores(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Magnitude of an unsigned integer text in the given base; nothing when a
// digit is out of range, the text is empty or the value overflows.
std::optional<uint64_t> magnitude(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    unsigned d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return std::nullopt;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

struct IntText {
  bool negative = false;
  std::optional<uint64_t> value;  // empty when the text is no integer or overflows
};

IntText parseInt(std::string_view raw) {
  std::string s = withoutUnderscores(raw);
  std::string_view v = s;
  IntText out;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    out.negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    out.value = magnitude(v.substr(2), 16);
  } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'o' || v[1] == 'O')) {
    out.value = magnitude(v.substr(2), 8);
  } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'b' || v[1] == 'B')) {
    out.value = magnitude(v.substr(2), 2);
  } else if (v.size() > 1 && v[0] == '0') {
    out.value = magnitude(v.substr(1), 8);
  } else {
    out.value = magnitude(v, 10);
  }
  return out;
}

bool allDigits(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? after removing '_',
// or one of the spellings of infinity and not-a-number.
bool isFloat(std::string_view raw) {
  std::string s = withoutUnderscores(raw);
  std::string_view v = s;
  if (v == ".nan" || v == ".NaN" || v == ".NAN") return true;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  if (v == ".inf" || v == ".Inf" || v == ".INF") return true;
  std::string_view mantissa = v, exponent;
  if (auto e = v.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = v.substr(0, e);
    exponent = v.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    if (!allDigits(exponent)) return false;
  }
  auto dot = mantissa.find('.');
  if (dot == std::string_view::npos) return allDigits(mantissa);
  std::string_view whole = mantissa.substr(0, dot), frac = mantissa.substr(dot + 1);
  if (whole.empty()) return allDigits(frac);
  return allDigits(whole) && (frac.empty() || allDigits(frac));
}

}  // namespace

std::string scalarShortTag(std::string_view tag, std::string_view value) {
  if (tag.substr(0, kYamlTagPrefix.size()) == kYamlTagPrefix) {
    return "!!" + std::string(tag.substr(kYamlTagPrefix.size()));
  }
  if (tag != "?") return tag == "!" || tag.empty() ? "!!str" : std::string(tag);
  if (isNull(value)) return "!!null";
  if (isBool(value)) return "!!bool";
  IntText i = parseInt(value);
  if (i.value && !(i.negative && *i.value > uint64_t{1} << 63)) return "!!int";
  if (isFloat(value)) return "!!float";
  return "!!str";
}

std::optional<uint64_t> parseUnsignedScalar(std::string_view value) {
  IntText i = parseInt(value);
  if (!i.value) return std::nullopt;
  if (i.negative && *i.value != 0) return std::nullopt;
  return i.value;
}

}  // namespace klumo::releasespec
