#include "auth/keltomac.h"

#include "auth/seekable.h"

namespace klumo::auth {

Result<std::string> SignRequest(std::string_view secretKey, http::Request& req) {
  std::string contentType = req.header.Get("Content-Type");
  SignedParts parts;
  parts.method = req.method;
  parts.path = req.url.path;
  parts.rawQuery = req.url.rawQuery;
  parts.host = req.url.host;
  parts.contentType = contentType;
  parts.contentLength = req.contentLength;
  parts.hasBody = req.body != nullptr;
  for (const auto& [name, values] : req.header) {
    parts.headers.emplace_back(
        name, values.empty() ? std::string_view() : std::string_view(values.front()));
  }
  // The body is buffered only when it is signed.
  if (bodyIsSigned(parts.contentLength, parts.hasBody, contentType)) {
    // The limit holds for every signed body, also one that is already in
    // memory and so would not be read again.
    if (req.contentLength > auth::MaxBodyLength) return auth::ErrTooLargeBody;
    auto body = auth::New(req);
    if (body.err) return body.err;
    parts.body = body.value->Bytes();
  }
  return macOf(secretKey, parts);
}

Transport::Transport(Mac mac, std::shared_ptr<http::Transport> inner)
    : mac_(std::move(mac)), inner_(inner ? std::move(inner) : http::DefaultTransport()) {}

Result<std::unique_ptr<http::Response>> Transport::RoundTrip(const Ctx& ctx, http::Request& req) {
  auto mac = SignRequest(mac_.SecretKey, req);
  if (mac.err) return mac.err;
  req.header.Set("Authorization", authorizationValue(mac_.AccessKey, mac.value));
  return inner_->RoundTrip(ctx, req);
}

}  // namespace klumo::auth
