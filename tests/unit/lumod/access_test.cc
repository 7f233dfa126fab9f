// Whose evons a user sees and may touch.
#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

class Access : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    names_ = {"a-priv", "a-pub", "a-prot"};
    const char* modes[] = {"PRIVATE", "PUBLIC", "PROTECTED"};
    for (int i = 0; i < 3; ++i) {
      std::string body = R"({"name":")" + names_[i] + R"(","mode":")" + modes[i] + R"("})";
      ASSERT_EQ(send(kAlice, "POST", "/v1/evons", body).status, 200);
      ASSERT_EQ(send(kAlice, "POST", "/v1/evons/" + names_[i] + "/releases", kRelease).status, 200);
    }
  }
  std::vector<std::string> names_;
  const std::string kRelease =
      R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","health_check":{"path":"","timeout":0}})";
};

TEST_F(Access, AnotherUsersPrivateEvonDoesNotExistForBob) {
  EXPECT_EQ(send(kBob, "GET", "/v1/evons").body, R"([{"desc":"","mode":"PUBLIC","name":"a-pub"}])");
  for (auto [method, path, body] :
       std::initializer_list<std::tuple<const char*, std::string, std::string>>{
           {"GET", "/v1/evons/a-priv/info/brief", ""},
           {"DELETE", "/v1/evons/a-priv", ""},
           {"POST", "/v1/evons/a-priv/releases", kRelease},
           {"POST", "/v1/evons/a-priv/deployments", R"({"verstr":"v1","region":"z0","expect":1})"},
           {"POST", "/v1/evons/a-priv/apply", ""},
       }) {
    EXPECT_EQ(send(kBob, method, path, body).status, 404) << method << " " << path;
  }
  // Alice still has it, untouched.
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a-priv/info/brief").status, 200);
}

TEST_F(Access, OnlyTheOwnerChangesAVisibleEvon) {
  EXPECT_EQ(send(kBob, "GET", "/v1/evons/a-pub/info/brief").status, 200);
  EXPECT_EQ(send(kBob, "DELETE", "/v1/evons/a-pub").status, 403);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-pub/releases", kRelease).status, 403);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-pub/deployments",
                 R"({"verstr":"v1","region":"z0","expect":1})")
                .status,
            403);
}

TEST_F(Access, ApplyingOpensAProtectedEvonAndUnapplyingClosesIt) {
  EXPECT_EQ(send(kBob, "GET", "/v1/evons/a-prot/info/brief").status, 403);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-prot/apply").status, 200);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-prot/apply").status, 200);  // already granted
  EXPECT_EQ(send(kBob, "GET", "/v1/evons/a-prot/info/brief").status, 200);
  EXPECT_EQ(send(kBob, "GET", "/v1/appliedevons").body, R"(["a-prot"])");
  EXPECT_EQ(
      send(kBob, "GET", "/v1/evons").body,
      R"([{"desc":"","mode":"PUBLIC","name":"a-pub"},{"desc":"","mode":"PROTECTED","name":"a-prot"}])");
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-prot/unapply").status, 200);
  EXPECT_EQ(send(kBob, "GET", "/v1/evons/a-prot/info/brief").status, 403);
  EXPECT_EQ(send(kBob, "POST", "/v1/evons/a-prot/unapply").status, 404);
}

TEST_F(Access, UnregisteringRemovesEverythingOfTheEvon) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/a-pub/deployments",
                 R"({"verstr":"v1","region":"z0","expect":2})")
                .status,
            200);
  ASSERT_EQ(send(kBob, "POST", "/v1/evons/a-pub/apply").status, 200);
  ASSERT_EQ(send(kAlice, "DELETE", "/v1/evons/a-pub").status, 200);
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons", R"({"name":"a-pub","mode":"PUBLIC"})").status, 200);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a-pub/info/brief").body,
            R"({"mode":"PUBLIC","releases":[]})");
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a-pub/instances?region=&release_ver=").body, "[]");
  EXPECT_EQ(send(kBob, "GET", "/v1/appliedevons").body, "[]");
}

TEST_F(Access, StateSurvivesARestart) {
  ASSERT_EQ(send(kAlice, "POST", "/v1/evons/a-priv/deployments",
                 R"({"verstr":"v1","region":"z1","expect":2})")
                .status,
            200);
  std::string before = send(kAlice, "GET", "/v1/evons/a-priv/instances?region=&release_ver=").body;
  reopen();
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons/a-priv/instances?region=&release_ver=").body, before);
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons").status, 200);
  EXPECT_EQ(send(kBob, "GET", "/v1/evons").body, R"([{"desc":"","mode":"PUBLIC","name":"a-pub"}])");
}

}  // namespace
}  // namespace lumod::testing
