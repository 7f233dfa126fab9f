// lumod with the real image registry: the tokens it hands out, and the image
// list and release check that read what the registry holds.
#include <httplib.h>
#include <openssl/evp.h>

#include <regex>

#include "klumoctl_user.h"
#include "signed_http.h"
#include "support/docker_env.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;

std::string sha256(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out = "sha256:";
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// Stores an image of no layers straight in the registry, as the Engine's
// push would: the config blob (with its creation time), then the manifest.
void storeImage(const testing::DockerEnv& d, const std::string& repo, const std::string& tag,
                const std::string& created) {
  httplib::Client cli("http://" + d.registry);
  cli.set_basic_auth("__KEVONCTL__", d.token.c_str());
  std::string config = R"({"architecture":"amd64","os":"linux","created":")" + created +
                       R"(","rootfs":{"type":"layers","diff_ids":[]},"config":{}})";
  std::string digest = sha256(config);
  auto start = cli.Post(("/v2/" + repo + "/blobs/uploads/").c_str());
  ASSERT_TRUE(start && start->status == 202) << (start ? start->body : "no answer");
  std::string location =
      std::regex_replace(start->get_header_value("Location"), std::regex("^https?://[^/]+"), "");
  location +=
      (location.find('?') == std::string::npos ? "?" : "&") + std::string("digest=") + digest;
  auto put = cli.Put(location.c_str(), config, "application/octet-stream");
  ASSERT_TRUE(put && put->status == 201) << (put ? put->body : "no answer");
  std::string manifest =
      R"({"schemaVersion":2,"mediaType":"application/vnd.docker.distribution.manifest.v2+json",)"
      R"("config":{"mediaType":"application/vnd.docker.container.image.v1+json","size":)" +
      std::to_string(config.size()) + R"(,"digest":")" + digest + R"("},"layers":[]})";
  auto m = cli.Put(("/v2/" + repo + "/manifests/" + tag).c_str(), manifest,
                   "application/vnd.docker.distribution.manifest.v2+json");
  ASSERT_TRUE(m && m->status == 201) << (m ? m->body : "no answer");
}

TEST(Registry, ImagesAndReleasesFollowWhatTheRegistryHolds) {
  KLUMO_REQUIRE_DOCKER(d);
  auto lumod =
      LumodProcess::start({{{"AK-REG", "reg-secret"}},
                           {"--registry", d.registry, "--registry-token-file", d.tokenFile},
                           0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  SignedHttp api(lumod.port(), "AK-REG", "reg-secret");  // the only user: uid 1

  auto token = api.getJson("/v1/images/token?image_name=reg-app%3A1.0&scope=push");
  EXPECT_EQ(token["image_name"], d.registry + "/u1/reg-app:1.0");
  EXPECT_EQ(token["registry_address"], d.registry);
  EXPECT_EQ(token["token"], d.token);

  storeImage(d, "u1/reg-app", "1.0", "2024-01-02T03:04:05Z");
  storeImage(d, "u99/reg-app", "9.9", "2024-01-02T03:04:05Z");  // another user's
  if (HasFatalFailure()) return;
  auto images = api.getJson("/v1/images");
  bool found = false;
  for (const auto& i : images) {
    EXPECT_NE(i["tag"], "9.9") << images.dump();
    if (i["name"] == "reg-app" && i["tag"] == "1.0") {
      found = true;
      EXPECT_EQ(i["ctime"], "2024-01-02T03:04:05Z");
    }
  }
  EXPECT_TRUE(found) << images.dump();

  ASSERT_EQ(api.send("POST", "/v1/evons", R"({"name":"reg-evon","mode":"PRIVATE"})")->status, 200);
  auto held = api.send("POST", "/v1/evons/reg-evon/releases",
                       R"({"verstr":"v1","image":"reg-app:1.0","flavor":"C1M1"})");
  EXPECT_EQ(held->status, 200) << held->body;
  auto missing = api.send("POST", "/v1/evons/reg-evon/releases",
                          R"({"verstr":"v2","image":"reg-app:2.0","flavor":"C1M1"})");
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(
      missing->body,
      R"({"error":"InvalidArgs","desc":"Image reg-app:2.0 is not in the registry; push it first."})");

  KlumoctlUser user(lumod, "reg");
  auto login = user.run({"login", "AK-REG", "reg-secret"});
  ASSERT_EQ(login.status, 0) << login.err;
  auto r = user.run({"image"});
  // The shared registry may hold other tests' images of uid 1, which set the
  // column's width.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nreg-app:1\\.0 {6,}2024-01-02 03:04:05\n")))
      << r.out << r.err;
}

}  // namespace
}  // namespace klumo::e2e
