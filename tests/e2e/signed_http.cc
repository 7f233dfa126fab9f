#include "signed_http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "auth/string_to_sign.h"
#include "base/base64.h"

namespace klumo::e2e {

SignedHttp::SignedHttp(int port, std::string ak, std::string sk)
    : port_(port),
      ak_(std::move(ak)),
      sk_(std::move(sk)),
      cli_(std::make_unique<httplib::Client>("127.0.0.1", port)) {}

SignedHttp::~SignedHttp() = default;

std::optional<Reply> SignedHttp::send(const std::string& method, const std::string& target,
                                      const std::string& body, const std::string* signedBody) {
  const std::string& signedOver = signedBody ? *signedBody : body;
  std::string host = "127.0.0.1:" + std::to_string(port_);
  std::string type = body.empty() ? "" : "application/json";
  auto q = target.find('?');
  auth::SignedParts p;
  p.method = method;
  std::string path = target.substr(0, q);  // the tests use no escapes in paths
  std::string query = q == std::string::npos ? "" : target.substr(q + 1);
  p.path = path;
  p.rawQuery = query;
  p.host = host;
  p.contentType = type;
  p.contentLength = static_cast<int64_t>(signedOver.size());
  p.hasBody = !signedOver.empty();
  p.body = signedOver;
  httplib::Headers headers = {
      {"Authorization", "Kelto " + ak_ + ":" + base64UrlEncode(auth::macOf(sk_, p))},
      {"X-Reqid", "e2e-signed-http1"}};
  httplib::Request req;
  req.method = method;
  req.path = target;
  req.headers = headers;
  req.body = body;
  if (!type.empty()) req.set_header("Content-Type", type);
  auto res = cli_->send(req);
  if (!res) return std::nullopt;
  return Reply{res->status, res->body};
}

nlohmann::json SignedHttp::getJson(const std::string& target) {
  auto res = send("GET", target);
  EXPECT_TRUE(res && res->status == 200) << target << ": " << (res ? res->body : "no answer");
  if (!res) return nullptr;
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace klumo::e2e
