#include "rpc/http_error.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "text/quote.h"

namespace klumo::rpc {

HTTPError::HTTPError(int code, std::string err, std::string desc)
    : code_(code), err_(std::move(err)), desc_(std::move(desc)) {}

HTTPError::HTTPError(int code, std::string err, std::string desc, ExtraMap extra)
    : code_(code),
      err_(std::move(err)),
      desc_(std::move(desc)),
      extra_(std::make_shared<const ExtraMap>(std::move(extra))) {}

HTTPError::ExtraMap HTTPError::Extra() const { return extra_ ? *extra_ : ExtraMap{}; }

namespace {

// A double in its shortest round-trip digits, switching to the exponent form
// below 1e-4 and from 1e6 on, the way the service's own tools print numbers.
std::string formatDouble(double d) {
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(sci.ptr - buf));
  auto e = s.find('e');
  if (e == std::string_view::npos) return std::string(s);  // inf, nan
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  if (exp < -4 || exp >= 6) return std::string(s);
  auto fix = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, static_cast<size_t>(fix.ptr - buf));
}

}  // namespace

std::string formatValue(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "<nil>";
    case nlohmann::json::value_t::string: return v.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(v.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
    case nlohmann::json::value_t::number_float: return formatDouble(v.get<double>());
    case nlohmann::json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ' ';
        out += formatValue(v[i]);
      }
      return out + "]";
    }
    case nlohmann::json::value_t::object: {
      // nlohmann keeps object members sorted by key.
      std::string out = "map[";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ' ';
        first = false;
        out += it.key() + ":" + formatValue(it.value());
      }
      return out + "]";
    }
    default: return v.dump();
  }
}

std::string HTTPError::Error() const {
  std::string out = "Err: " + text::quote(err_) + " Desc: " + text::quote(desc_) +
                    " Code: " + std::to_string(code_);
  if (extra_) out += " Extra: " + formatValue(nlohmann::json(*extra_));
  return out;
}

klumo::Error NewHTTPError(int code, std::string err, std::string desc) {
  return makeError<HTTPError>(code, std::move(err), std::move(desc));
}

const HTTPError ErrInvalidArgs(400, "InvalidArgs", "Args in request is invalid.");
const HTTPError ErrUnauthorized(401, "Unauthorized", "Authentication is invalid.");
const HTTPError ErrForbidden(403, "Forbidden", "Has no access permission.");
const HTTPError ErrNotFound(404, "NotFound", "Resource is not found.");
const HTTPError ErrConflict(409, "Conflict", "Conflict is found.");
const HTTPError ErrInternalError(500, "InternalError", "Internal error.");

}  // namespace klumo::rpc
