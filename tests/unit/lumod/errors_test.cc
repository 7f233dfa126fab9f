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

// A release whose container could never start, its environment beyond
// what the system takes, is refused naming the bound; one at the bound is
// taken. Each region's environment counts as the container gets it: the
// global variables and the region's own.
TEST_F(Errors, AReleaseEnvironmentBeyondWhatAContainerStartsWithIsRefusedNamingTheBound) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"a1","mode":"PRIVATE"})").status, 200);
  auto vars = [](const std::string& prefix, int n, size_t size) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
      list.push_back({{"key", prefix + std::to_string(i)}, {"value", std::string(size, 'v')}});
    }
    return list;
  };
  struct Case {
    nlohmann::json env;
    std::string desc;  // empty: accepted
  } cases[] = {
      {{{"global", vars("A", 1, 131071 - 3)}}, ""},
      {{{"global", vars("A", 1, 200000)}},
       "A variable of env scope global is 200003 bytes as KEY=VALUE; a container starts with at "
       "most 131071 bytes a variable."},
      {{{"global", vars("G", 10, 120000)}},
       "The env of scope global takes 1200120 bytes; a container starts with at most 1048576 bytes "
       "of environment (each KEY=VALUE, its ending NUL and 8 bytes more)."},
      {{{"global", vars("G", 5, 120000)}, {"z0", vars("Z", 5, 120000)}},
       "The env of scope z0 takes 1200120 bytes; a container starts with at most 1048576 bytes of "
       "environment (each KEY=VALUE, its ending NUL and 8 bytes more)."},
      // The region's value replaces the global one: no more room taken.
      {{{"global", vars("G", 8, 120000)}, {"z0", vars("G", 8, 120000)}}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    nlohmann::json body = {{"verstr", "v" + std::to_string(++n)},
                           {"image", "app:1.0"},
                           {"flavor", "C1M1"},
                           {"env", c.env}};
    Reply r = send(kAlice, "POST", "/v1/evons/a1/releases", body.dump());
    if (c.desc.empty()) {
      EXPECT_EQ(r.status, 200) << n << " -> " << r.body;
      continue;
    }
    EXPECT_EQ(r.status, 400) << n;
    EXPECT_EQ(nlohmann::json::parse(r.body, nullptr, false),
              (nlohmann::json{{"error", "InvalidArgs"}, {"desc", c.desc}}))
        << n;
  }
}

TEST_F(Errors, AReleaseWithoutAnEvonNameSaysTheNameIsMissing) {
  Reply r = send(kAlice, "POST", "/v1/evons//releases", kRelease);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(
      r.body,
      R"({"error":"InvalidArgs","desc":"The evon name is missing: the release names no evon (evonname)."})");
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
