// The request shapes every controller operation is made of (internal to the
// api module): a call without a request record, a call with one as JSON, and
// with or without a result record. Errors leave through rpc::toHTTPError, so
// each operation hands out the same kinds.
#pragma once

#include <string>
#include <string_view>

#include "api/client.h"
#include "api/codec.h"
#include "api/url.h"
#include "rpc/client.h"

namespace klumo::api {

class Calls {
 public:
  // Fills a result record from a response body.
  using Decode = rpc::Decoder;

  explicit Calls(const Client& c) : c_(c) {}

  // Host + "/v1" + path, then "?" and the query when it has keys.
  std::string url(const std::string& path, const Query& query = {}) const;

  // GET, HEAD and DELETE go without a body, every other method with an
  // empty form.
  Error call(const Ctx& ctx, const Decode* result, std::string_view method,
             const std::string& url) const;
  // The request record `json` as the body, content type application/json.
  Error callJson(const Ctx& ctx, const Decode* result, std::string_view method,
                 const std::string& url, std::string json) const;

  template <class T>
  Result<T> get(const Ctx& ctx, const std::string& url) const {
    T out{};
    Decode decode = [&out](std::string_view body) { return decodeJson(body, out); };
    Error err = call(ctx, &decode, "GET", url);
    return {std::move(out), std::move(err)};
  }

  // A GET of a log search, whose answer may be large: it is read while it
  // arrives, and `sink` (may be null) sees its lines as they are read.
  Result<FoundLogs> getLogs(const Ctx& ctx, const std::string& url, LineSink* sink) const;

  // A request record sent as JSON; the answer is not read.
  template <class Args>
  Error send(const Ctx& ctx, std::string_view method, const std::string& url,
             const Args& args) const {
    return callJson(ctx, nullptr, method, url, encodeJson(args));
  }

  // A request record sent as JSON and a result record read back.
  template <class T, class Args>
  Result<T> exchange(const Ctx& ctx, std::string_view method, const std::string& url,
                     const Args& args) const {
    T out{};
    Decode decode = [&out](std::string_view body) { return decodeJson(body, out); };
    Error err = callJson(ctx, &decode, method, url, encodeJson(args));
    return {std::move(out), std::move(err)};
  }

 private:
  const Client& c_;
};

// "/" and the path parameter as one percent-encoded segment.
inline std::string seg(std::string_view s) { return "/" + escapeSegment(s); }

}  // namespace klumo::api
