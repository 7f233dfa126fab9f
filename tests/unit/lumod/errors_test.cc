// Every refusal is a JSON error body with the standard word for its status
// and a description, and leaves nothing behind.
#include <nlohmann/json.hpp>

#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using Errors = LumodFixture;

const std::string kRelease =
    R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
    R"("health_check":{"path":"","timeout":0}})";

TEST_F(Errors, EveryErrorPathAnswersJsonWithItsStatus) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"a1","mode":"PRIVATE"})").status, 200);
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/a1/releases", kRelease).status, 200);
  struct Case {
    const char* method;
    std::string target, body;
    int status;
    const char* word;
  } cases[] = {
      {"POST", "/v1/evons", "{\"name\":", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"({"name":5,"mode":"PRIVATE"})", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"([1,2])", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"({"name":"Big","mode":"PRIVATE"})", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"({"name":"a%2Fb","mode":"PRIVATE"})", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"({"name":"a2","mode":"SHARED"})", 400, "InvalidArgs"},
      {"POST", "/v1/evons", R"({"name":"a1","mode":"PUBLIC"})", 409, "Conflict"},
      {"DELETE", "/v1/evons/nope", "", 404, "NotFound"},
      {"GET", "/v1/nothing/here", "", 404, "NotFound"},
      {"PUT", "/v1/evons", "", 404, "NotFound"},
      {"POST", "/v1/evons/a1/releases", kRelease, 409, "Conflict"},
      {"POST", "/v1/evons/a1/releases",
       R"({"verstr":"v2","image":"app:1.0","flavor":"XXL","health_check":{"path":"","timeout":0}})",
       400, "InvalidArgs"},
      {"POST", "/v1/evons/a1/releases",
       R"({"verstr":"v2","image":"app","flavor":"C1M1","health_check":{"path":"","timeout":0}})",
       400, "InvalidArgs"},
      {"POST", "/v1/evons/a1/releases",
       R"({"verstr":"v2","image":"app:1","flavor":"C1M1","port":-1})", 400, "InvalidArgs"},
      {"POST", "/v1/evons/a1/releases",
       R"({"verstr":"v2","image":"app:1","flavor":"C1M1","env":{"mars":[{"key":"A","value":"1"}]}})",
       400, "InvalidArgs"},
      {"GET", "/v1/evons/a1/releases/v9/brief", "", 404, "NotFound"},
      {"POST", "/v1/evons/a1/deployments", R"({"verstr":"v1","region":"mars","expect":1})", 400,
       "InvalidArgs"},
      {"POST", "/v1/evons/a1/deployments", R"({"verstr":"v9","region":"z0","expect":1})", 404,
       "NotFound"},
      {"POST", "/v1/evons/a1/deployments", R"({"verstr":"v1","region":"z0","expect":65})", 400,
       "InvalidArgs"},
      {"GET", "/v1/evons/a1/deployments/nope", "", 404, "NotFound"},
      {"GET", "/v1/evons/a1/releases/v1/regions/z0/logs/search?type=both", "", 400, "InvalidArgs"},
      {"GET", "/v1/evons/a1/releases/v1/regions/z0/logs/search?from=yesterday", "", 400,
       "InvalidArgs"},
      {"GET", "/v1/evons/a1/releases/v1/regions/mars/logs/search", "", 400, "InvalidArgs"},
      {"GET", "/v1/images/token?image_name=app%3A1.0&scope=delete", "", 400, "InvalidArgs"},
      {"GET", "/v1/images/token?image_name=..%2Fetc&scope=push", "", 400, "InvalidArgs"},
      {"GET", "/v1/images/token?image_name=app%3A1.0&scope=push", "", 404, "NotFound"},
      {"POST", "/v1/evons/a1/apply", "", 409, "Conflict"},
      {"POST", "/v1/evons/a1/unapply", "", 404, "NotFound"},
      {"DELETE", "/v1/user/evons", R"({"uid":1,"uidSign":"x"})", 403, "Forbidden"},
      {"GET", "/v1/evons/a1/info/brief?x=%zz", "", 400, "InvalidArgs"},
  };
  for (const auto& c : cases) {
    Reply r = send(kAlice, c.method, c.target, c.body);
    std::string what = std::string(c.method) + " " + c.target + " " + c.body;
    EXPECT_EQ(r.status, c.status) << what << " -> " << r.body;
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << what << " -> " << r.body;
    EXPECT_EQ(j.value("error", ""), c.word) << what;
    EXPECT_FALSE(j.value("desc", "").empty()) << what;
  }
  // The refused requests changed nothing.
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons").body, R"([{"desc":"","mode":"PRIVATE","name":"a1"}])");
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a1/deployments").body, "[]");
}

TEST_F(Errors, ADescriptionSaysWhatToChange) {
  Reply r = send(kAlice, "POST", "/v1/evons", R"({"name":"a2","mode":"SHARED"})");
  EXPECT_EQ(
      r.body,
      R"({"error":"InvalidArgs","desc":"Invalid mode \"SHARED\": use PRIVATE, PUBLIC or PROTECTED."})");
}

}  // namespace
}  // namespace lumod::testing

namespace lumod::testing {
namespace {

// A refusal quotes what the request named; bytes that are not UTF-8 become
// U+FFFD rather than failing the reply.
TEST_F(Errors, ARefusalQuotingBytesThatAreNotUtf8IsStillJson) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"a1","mode":"PRIVATE"})").status, 200);
  Reply r = send(kAlice, "GET", "/v1/evons/a1/releases/%9Bv1/detail");
  EXPECT_EQ(r.status, 404);
  auto body = nlohmann::json::parse(r.body, nullptr, false);
  ASSERT_FALSE(body.is_discarded()) << r.body;
  EXPECT_NE(body.value("desc", "").find("\xEF\xBF\xBDv1"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace lumod::testing
