// The failure of one controller exchange as the transport decodes it from
// the response, and its conversion into the service error the operations
// hand out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "http/body.h"
#include "http/request.h"

namespace klumo::rpc {

// The largest response body read into memory, as a result or as an error
// body; a longer one fails the call instead of exhausting memory.
constexpr size_t MaxResponseBody = 64 * 1024 * 1024;

class ErrorInfo : public ErrorBase {
 public:
  std::string Err;                                  // the service's error word or message
  std::string Desc;                                 // its description; empty when it sent none
  std::string Reqid;                                // the response's X-Reqid
  std::optional<std::vector<std::string>> Details;  // its X-Log values; absent when it had none
  int Code = 0;                                     // the HTTP status

  // Err, or the status's reason phrase when Err is empty.
  std::string Error() const;
  std::string text() const override { return Error(); }
  const std::string& ErrorDesc() const { return Desc; }
  // Compact JSON: {"error":..,"desc":..,"reqid":..,"details":..,"code":..}.
  std::string ErrorDetail() const;
  int HttpCode() const { return Code; }
};

// The ErrorInfo of `resp`; its error word and description come from the
// body only for a status above 299 with a JSON content type and a length
// that is not 0. Reads the body in that case; the caller closes it.
klumo::Error ResponseError(http::Response& resp);

// The error text and description of an error body: the "error" and "desc"
// members of a JSON object when "error" is a text, otherwise the whole body
// and no description.
std::pair<std::string, std::string> parseError(http::Body& body);

// At the operation boundary: an ErrorInfo becomes an HTTPError with the
// same code, Error() as its word (so a bare status still names itself) and
// the description; any other error passes unchanged.
klumo::Error toHTTPError(const klumo::Error& err);

}  // namespace klumo::rpc
