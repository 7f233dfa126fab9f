// Every /v1 request must be signed by a known user over exactly what arrived.
#include "lumod/model/cleanup.h"
#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using Signature = LumodFixture;

constexpr const char* kUnauthorized = R"({"error":"unauthorized"})";

TEST_F(Signature, SignedRequestsPass) {
  EXPECT_EQ(send(kAlice, "GET", "/v1/regions").status, 200);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons", R"({"name":"b1","mode":"PRIVATE"})").status, 200);
}

TEST_F(Signature, RefusedRequestsGet401WithTheWordAlone) {
  const std::string body = R"({"name":"a1","mode":"PRIVATE"})";
  auto setHeader = [](Incoming& in, const std::string& name, const std::string& value) {
    for (auto& [k, v] : in.headers) {
      if (k == name) v = value;
    }
  };
  struct Case {
    const char* name;
    std::function<void(Incoming&)> spoil;
  } cases[] = {
      {"unsigned",
       [](Incoming& in) {
         std::erase_if(in.headers, [](auto& h) { return h.first == "Authorization"; });
       }},
      {"other scheme", [&](Incoming& in) { setHeader(in, "Authorization", "Basic QUs6U0s="); }},
      {"no mac", [&](Incoming& in) { setHeader(in, "Authorization", "Kelto AK-ALICE"); }},
      {"unknown key",
       [&](Incoming& in) {
         for (auto& [k, v] : in.headers)
           if (k == "Authorization") v.replace(6, 8, "AK-CAROL");
       }},
      {"signature of another body",
       [&](Incoming& in) { in.body = R"({"name":"a2","mode":"PRIVATE"})"; }},
      {"another query", [&](Incoming& in) { in.target += "?x=1"; }},
      {"another host", [&](Incoming& in) { setHeader(in, "Host", "127.0.0.1:9999"); }},
      {"another content type", [&](Incoming& in) { setHeader(in, "Content-Type", "text/plain"); }},
      {"a maker header added",
       [&](Incoming& in) { in.headers.emplace_back("X-Kelto-Extra", "1"); }},
  };
  for (const auto& c : cases) {
    Incoming in = signedRequest(kAlice, "POST", "/v1/evons", body);
    c.spoil(in);
    Reply r = service_->handle(in);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.body, kUnauthorized) << c.name;
    EXPECT_FALSE(r.note.empty()) << c.name;
    EXPECT_EQ(r.note.find(kAlice.sk), std::string::npos) << c.name;
  }
  // Nothing of the refused requests was kept.
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons").body, "[]");
}

// Under these types the MAC leaves the body out, so a signature of one body
// would carry any other: no operation may act on such a body.
TEST_F(Signature, ABodyTheSignatureDoesNotCoverIsRefusedWhereABodyIsRead) {
  settings_.operatorKey = "operator-key";
  reopen();
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"app1","mode":"PRIVATE"})").status, 200);
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/app1/releases",
                 R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1"})")
                .status,
            200);
  const std::string before = send(kAlice, "GET", "/v1/evons").body;
  struct Case {
    const char* method;
    const char* target;
    std::string body;
  } cases[] = {
      {"POST", "/v1/evons", R"({"name":"app2","mode":"PUBLIC","desc":"forged"})"},
      {"POST", "/v1/evons/app1/desc", R"({"desc":"forged"})"},
      {"POST", "/v1/evons/app1/releases", R"({"verstr":"v2","image":"app:1.0","flavor":"C1M1"})"},
      {"POST", "/v1/evons/app1/deployments", R"({"verstr":"v1","region":"z0","expect":1})"},
      {"POST", "/v1/evons/app1/autoscalings/cpu",
       R"({"region":"z0","release":"v1","min_num":1,"max_num":4,"step":1,"scale_up_cpu":80,"scale_down_cpu":20})"},
      {"POST", "/v1/evons/app1/lbalgorithm", R"({"type":"rr","region":"z0"})"},
      {"POST", "/v1/evons/app1/official", R"({"official":true})"},
      {"DELETE", "/v1/user/evons",
       R"({"uid":1,"uidSign":")" + uidSignature("operator-key", 1) + R"("})"},
  };
  const std::string refused =
      R"({"error":"InvalidArgs","desc":"The request body is not covered by its signature: )"
      R"(send it as application/json."})";
  for (const auto& c : cases) {
    for (const char* type : {"application/octet-stream", ""}) {
      Reply r = service_->handle(signedRequestAs(kAlice, c.method, c.target, c.body, type));
      EXPECT_EQ(r.status, 400) << c.target << " as '" << type << "'";
      EXPECT_EQ(r.body, refused) << c.target << " as '" << type << "'";
    }
  }
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons").body, before);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/deployments").body, "[]");
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/app1/official").body, R"({"official":"false"})");
  // Signed as JSON, the same bodies are taken.
  for (const auto& c : cases) {
    Reply r = send(kAlice, c.method, c.target, c.body);
    EXPECT_EQ(r.status, 200) << c.target << ": " << r.body;
  }
}

TEST_F(Signature, WrongSecretIsRefused) {
  Reply r = send(User{kAlice.ak, "not-alice-secret"}, "GET", "/v1/regions");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, kUnauthorized);
}

TEST_F(Signature, SignsTheDecodedPathAndTheRawQuery) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"a1","mode":"PRIVATE"})").status, 200);
  // %61 is "a": the path is signed decoded, so this is the same request.
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/%61%31/info/brief").status, 200);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a1/info/detail?region=z%30").status, 200);
}

}  // namespace
}  // namespace lumod::testing
