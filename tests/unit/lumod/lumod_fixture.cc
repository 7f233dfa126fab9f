#include "lumod_fixture.h"

#include <nlohmann/json.hpp>

#include "auth/string_to_sign.h"
#include "base/base64.h"
#include "lumod/server/url.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {

void LumodFixture::SetUp() {
  settings_.state = dir_.path();
  settings_.users = {{kAlice.ak, kAlice.sk}, {kBob.ak, kBob.sk}};
  settings_.settleMs = 1000;
  reopen();
}

void LumodFixture::reopen() {
  service_.reset();
  store_ = std::make_unique<Store>();
  ASSERT_FALSE(store_->open(settings_.state));
  auto s = Service::create(
      settings_, *store_, [this] { return nowMs_; }, router_);
  ASSERT_FALSE(s.err) << s.err.text();
  service_ = std::move(s.value);
}

Incoming LumodFixture::signedRequest(const User& user, const std::string& method,
                                     const std::string& target, const std::string& body) {
  std::string type;
  if (!body.empty())
    type = "application/json";
  else if (method == "POST")
    type = "application/x-www-form-urlencoded";
  return signedRequestAs(user, method, target, body, type);
}

Incoming LumodFixture::signedRequestAs(const User& user, const std::string& method,
                                       const std::string& target, const std::string& body,
                                       const std::string& type) {
  Incoming in;
  in.method = method;
  in.target = target;
  in.body = body;
  in.headers = {{"Host", "127.0.0.1:3214"}, {"X-Reqid", "unit-test-reqid1"}};
  if (!type.empty()) in.headers.emplace_back("Content-Type", type);

  // A target lumod cannot parse is signed as it stands; it is refused
  // before the signature matters.
  auto t = parseTarget(target).value_or(Target{target, "", target, {}, {}});
  klumo::auth::SignedParts p;
  p.method = method;
  p.path = t.path;
  p.rawQuery = t.rawQuery;
  p.host = "127.0.0.1:3214";
  p.contentType = type;
  p.hasBody = !body.empty();
  p.contentLength = static_cast<int64_t>(body.size());
  p.body = body;
  std::string mac = klumo::base64UrlEncode(klumo::auth::macOf(user.sk, p));
  in.headers.emplace_back("Authorization", "Kelto " + user.ak + ":" + mac);
  return in;
}

bool LumodFixture::makeProbedRelease(const std::string& verstr, int port, int timeoutSeconds) {
  nlohmann::json release = {{"verstr", verstr},
                            {"image", "app:1.0"},
                            {"flavor", "C1M1"},
                            {"port", port},
                            {"health_check", {{"path", "/health"}, {"timeout", timeoutSeconds}}}};
  return send(kAlice, "POST", "/v1/evons/app1/releases", release.dump()).status == 200;
}

Reply LumodFixture::send(const User& user, const std::string& method, const std::string& target,
                         const std::string& body) {
  return service_->handle(signedRequest(user, method, target, body));
}

}  // namespace lumod::testing
