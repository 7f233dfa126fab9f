#include "rpc/client.h"

#include <curl/curlver.h>

#include <algorithm>
#include <chrono>

#include "auth/seekable.h"
#include "text/time.h"
#include "xlog/xlog.h"

namespace klumo::rpc {

const std::string UserAgent = "klumoctl-rpc libcurl/" LIBCURL_VERSION;

namespace {

// How late a request may start before the delay is worth a log line.
constexpr auto kLateStart = std::chrono::seconds(1);

// What is left of a response after its result was read (or when none is
// wanted) is read this far to keep the connection; beyond, the connection
// is dropped instead of waiting on a body that may never end.
constexpr size_t kDrainLimit = 64 * 1024;

// Has `large` read the answer's `body` of the announced `length` (-1:
// unknown) as it arrives. A length over the limit is refused before any
// byte is read.
klumo::Error readLarge(http::Body& body, int64_t length, const LargeAnswer& large) {
  if (length >= 0 && static_cast<uint64_t>(length) > large.limit)
    return http::bodyTooLarge(large.limit);
  http::LimitedBody limited(body, large.limit);
  klumo::Error decoded = large.read(limited, length);
  char rest[4096];
  while (!limited.failure()) {
    auto r = limited.Read(rest, sizeof rest);
    if (r.err || r.value == 0) break;
  }
  return limited.failure() ? limited.failure() : decoded;
}

std::string localLong(std::chrono::system_clock::time_point tp, const text::Zone& zone) {
  auto t = text::Time::fromSys(tp);
  return t.withOffset(zone.lookup(t.unixSeconds()).offset, zone.isUTC()).formatLong(zone);
}

bool sendsWithoutBody(std::string_view method) {
  return method == "HEAD" || method == "GET" || method == "DELETE";
}

}  // namespace

Client::Client(std::shared_ptr<http::Transport> transport, std::optional<std::string> tz)
    : client_(std::move(transport)), tz_(std::move(tz)) {}

Result<std::unique_ptr<http::Response>> Client::Do(const Ctx& callerCtx,
                                                   std::unique_ptr<http::Request> req) {
  const auto start = std::chrono::system_clock::now();
  const Ctx ctx = callerCtx ? callerCtx : Context::Background();
  auto logger = xlog::FromContextSafe(ctx);
  req->header.Set("X-Reqid", logger->ReqId());
  if (req->header.Get("User-Agent").empty()) req->header.Set("User-Agent", UserAgent);
  if (Error e = ctx->err()) return e;

  // The request goes out on this thread; the transport watches the context
  // while it waits, so a cancellation ends the exchange at once.
  auto now = std::chrono::system_clock::now();
  if (now - start > kLateStart) {
    // Rare, so the zone is looked up only here.
    const text::Zone zone = text::Zone::fromTZ(tz_);
    logger->Errorf("start at {}, do at {}", localLong(start, zone), localLong(now, zone));
  }
  auto res = client_.Do(ctx, std::move(req));
  if (Error e = ctx->err()) {
    if (res.err) return e;
  }
  if (res.err) return res;
  logger->Xput(res.value->header.Values("X-Log"));
  return res;
}

Result<std::unique_ptr<http::Response>> Client::DoRequest(const Ctx& ctx, std::string_view method,
                                                          std::string_view url) {
  auto req = http::NewRequest(std::string(method), url);
  if (req.err) return req.err;
  return Do(ctx, std::move(req.value));
}

Result<std::unique_ptr<http::Response>> Client::DoRequestWith(
    const Ctx& ctx, std::string_view method, std::string_view url, std::string_view contentType,
    std::shared_ptr<http::Body> body, int64_t bodyLength) {
  auto req = http::NewRequest(std::string(method), url, std::move(body), bodyLength);
  if (req.err) return req.err;
  req.value->header.Set("Content-Type", std::string(contentType));
  return Do(ctx, std::move(req.value));
}

Result<std::unique_ptr<http::Response>> Client::DoRequestWithJson(const Ctx& ctx,
                                                                  std::string_view method,
                                                                  std::string_view url,
                                                                  std::string json) {
  // One buffer: the signer reads it for the MAC, the transport sends it, and
  // a redirect that keeps the body sends it again.
  auto bytes = std::make_shared<const std::string>(std::move(json));
  auto len = static_cast<int64_t>(bytes->size());
  auto req = http::NewRequest(std::string(method), url, std::make_shared<auth::Reader>(bytes), len);
  if (req.err) return req.err;
  req.value->getBody = [bytes]() -> Result<std::shared_ptr<http::Body>> {
    return std::shared_ptr<http::Body>(std::make_shared<auth::Reader>(bytes));
  };
  req.value->header.Set("Content-Type", "application/json");
  return Do(ctx, std::move(req.value));
}

klumo::Error Client::Call(const Ctx& ctx, const Decoder* result, std::string_view method,
                          std::string_view url) {
  if (sendsWithoutBody(method)) return CallRet(ctx, result, DoRequest(ctx, method, url));
  return CallRet(ctx, result,
                 DoRequestWith(ctx, method, url, "application/x-www-form-urlencoded", nullptr, 0));
}

klumo::Error Client::CallWith(const Ctx& ctx, const Decoder* result, std::string_view method,
                              std::string_view url, std::string_view contentType,
                              std::shared_ptr<http::Body> body, int64_t bodyLength) {
  return CallRet(ctx, result,
                 DoRequestWith(ctx, method, url, contentType, std::move(body), bodyLength));
}

klumo::Error Client::CallWithJson(const Ctx& ctx, const Decoder* result, std::string_view method,
                                  std::string_view url, std::string json) {
  return CallRet(ctx, result, DoRequestWithJson(ctx, method, url, std::move(json)));
}

klumo::Error Client::CallLarge(const Ctx& ctx, const LargeAnswer& answer, std::string_view url) {
  return CallRet(ctx, nullptr, DoRequest(ctx, "GET", url), &answer);
}

klumo::Error Client::CallRet(const Ctx&, const Decoder* result,
                             Result<std::unique_ptr<http::Response>> res,
                             const LargeAnswer* large) {
  if (res.err) {
    if (res.value) http::drainAndClose(*res.value->body, kDrainLimit);
    return res.err;
  }
  http::Response& resp = *res.value;
  // Whatever happens below, the connection is left clean for the next call.
  struct Drain {
    http::Body& body;
    ~Drain() { http::drainAndClose(body, kDrainLimit); }
  } drain{*resp.body};

  if (resp.statusCode >= 200 && resp.statusCode <= 299) {
    const int64_t length = resp.contentLength;
    if (large != nullptr) {
      if (length != 0) {
        if (Error e = readLarge(*resp.body, length, *large)) return e;
      }
    } else if (result != nullptr && *result && length != 0) {
      auto body = http::readAll(*resp.body, resp.contentLength, MaxResponseBody);
      if (body.err) return body.err;
      if (Error e = (*result)(body.value)) return e;
    }
    if (resp.statusCode == 200) return Error();
  }
  return ResponseError(resp);
}

}  // namespace klumo::rpc
