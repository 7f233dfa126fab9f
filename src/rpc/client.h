// The controller transport: one operation, one HTTP exchange. It stamps
// each request with the command's request id and a user agent, sends it
// through the HTTP client (whose transport is the signer), honours the
// caller's context, and turns the response into the result or an error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "http/client.h"
#include "http/request.h"
#include "http/transport.h"
#include "rpc/error_info.h"

namespace klumo::rpc {

// The User-Agent of every request that brings none.
extern const std::string UserAgent;

// Fills the caller's result record from a response body (one JSON value).
// Its error is returned unchanged.
using Decoder = std::function<klumo::Error(std::string_view body)>;

// How an answer that may be far larger than MaxResponseBody is read: `read`
// takes its body piece by piece as it arrives, so that the answer need not
// be held whole, with its announced length (-1 when unknown); the body
// fails a read once it passes `limit` bytes. Whatever `read` leaves unread is
// read to its end after it, and a failed transfer wins over what `read` made
// of the part that came.
struct LargeAnswer {
  std::function<klumo::Error(http::Body& body, int64_t length)> read;
  std::size_t limit = MaxResponseBody;
};

class Client {
 public:
  // A null transport means the default one. `tz` is the TZ value that picks
  // the zone of the client's own log lines; unset means the system's zone.
  explicit Client(std::shared_ptr<http::Transport> transport = nullptr,
                  std::optional<std::string> tz = std::nullopt);

  // Sends a prepared request. A done context sends nothing; one that ends
  // while waiting ends the exchange, and its error is the result.
  Result<std::unique_ptr<http::Response>> Do(const Ctx& ctx, std::unique_ptr<http::Request> req);
  Result<std::unique_ptr<http::Response>> DoRequest(const Ctx& ctx, std::string_view method,
                                                    std::string_view url);
  // `body` may be null; `bodyLength` is the declared length (-1: unknown).
  Result<std::unique_ptr<http::Response>> DoRequestWith(const Ctx& ctx, std::string_view method,
                                                        std::string_view url,
                                                        std::string_view contentType,
                                                        std::shared_ptr<http::Body> body,
                                                        int64_t bodyLength);
  // `json` is the request record already written as compact JSON.
  Result<std::unique_ptr<http::Response>> DoRequestWithJson(const Ctx& ctx, std::string_view method,
                                                            std::string_view url, std::string json);

  // HEAD, GET and DELETE go without a body, any other method with an empty
  // form. `result` may be null: the caller wants no data back.
  klumo::Error Call(const Ctx& ctx, const Decoder* result, std::string_view method,
                    std::string_view url);
  klumo::Error CallWith(const Ctx& ctx, const Decoder* result, std::string_view method,
                        std::string_view url, std::string_view contentType,
                        std::shared_ptr<http::Body> body, int64_t bodyLength);
  klumo::Error CallWithJson(const Ctx& ctx, const Decoder* result, std::string_view method,
                            std::string_view url, std::string json);
  // A GET whose answer may be large (see LargeAnswer).
  klumo::Error CallLarge(const Ctx& ctx, const LargeAnswer& answer, std::string_view url);

  // Only 200 is success. A 2xx body is decoded into `result` (when present
  // and the length is not 0) before its status is judged; any other status
  // is the ResponseError. The body is read to its end and closed.
  // With `large`, the body is read as it says instead of by `result`.
  klumo::Error CallRet(const Ctx& ctx, const Decoder* result,
                       Result<std::unique_ptr<http::Response>> resp,
                       const LargeAnswer* large = nullptr);

  http::Client& httpClient() { return client_; }

 private:
  http::Client client_;
  std::optional<std::string> tz_;
};

}  // namespace klumo::rpc
