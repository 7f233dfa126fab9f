// push and pull as a user runs them: the built klumoctl against lumod, the
// real Docker Engine and the real registry behind lumod's tokens.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>

#include "store/digest_auth.h"
#include "support/docker_env.h"
#include "support/lumod_process.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace klumo::testing {
namespace {

constexpr const char* kStoreKey = "0123456789abcdef";
constexpr const char* kDuration = R"(([0-9]+h)?([0-9]+m)?[0-9.]+(s|ms|µs|ns))";
constexpr const char* kDate = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

// lumod hands out tokens for the shared registry; `token` is the password
// it hands out (the registry's own unless a test wants a wrong one).
class ImageE2E : public ::testing::Test {
 protected:
  void start(const DockerEnv& d, const std::string& tokenFile) {
    docker = &d;
    lumod = std::make_unique<LumodProcess>(LumodProcess::start(
        {.users = {{"AK", "SK"}},
         .extraArgs = {"--registry", d.registry, "--registry-token-file", tokenFile}}));
    ASSERT_TRUE(lumod->ok()) << lumod->failure();
    hosts = home.path() + "/hosts.json";
    std::ofstream(hosts) << R"({"lumo-controller":")" << lumod->url() << R"("})";
    env = {{"HOME", home.path()},
           {"KLUMOCTL_STORE_KEY", kStoreKey},
           {"DOCKER_HOST", d.dockerHost},
           {"PATH", "/usr/bin:/bin"}};
    store::StoreConfig store{
        [this](const std::string& k) { return env.count(k) ? env[k] : std::string(); }, ""};
    ASSERT_FALSE(store::SaveDigestAuth(store, "AK", "SK", "klumoctl"));
  }

  std::vector<std::string> argv(std::vector<std::string> args) const {
    args.insert(args.begin(), {LumodProcess::klumoctlPath(), "--hosts_config", hosts});
    return args;
  }
  ProcessResult klumoctl(std::vector<std::string> args) {
    return runProcess(argv(std::move(args)), env);
  }

  // The registry name lumod gives the short name, under the user's namespace.
  std::string target(const std::string& shortName) const {
    return docker->registry + "/u1/" + shortName;
  }

  void TearDown() override {
    for (const auto& name : cleanup) removeImage(*docker, name);
  }

  TempDir home;
  const DockerEnv* docker = nullptr;
  std::unique_ptr<LumodProcess> lumod;
  std::string hosts;
  std::map<std::string, std::string> env;
  std::vector<std::string> cleanup;
};

TEST_F(ImageE2E, PushThenPull) {
  KLUMO_REQUIRE_DOCKER(d);
  start(d, d.tokenFile);
  cleanup = {"team/e2e-pushpull:1.0", target("e2e-pushpull:1.0")};
  ASSERT_EQ(importImage(d, "team/e2e-pushpull:1.0", 64 * 1024), "");

  ProcessResult push = klumoctl({"push", "team/e2e-pushpull:1.0"});
  ASSERT_EQ(push.status, 0) << push.out << push.err;
  EXPECT_EQ(push.err, "");
  EXPECT_TRUE(std::regex_search(
      push.out, std::regex("Push image succeed, total time elapsed " + std::string(kDuration) +
                           ", run `[^`]*klumoctl image` to view the image.\n$")))
      << push.out;
  EXPECT_NE(push.out.find("The push refers to repository [" + target("e2e-pushpull") + "]"),
            std::string::npos);
  EXPECT_FALSE(engineHasImage(d, target("e2e-pushpull:1.0")));  // the temporary tag is gone
  EXPECT_TRUE(engineHasImage(d, "team/e2e-pushpull:1.0"));      // the user's own name stays
  EXPECT_NE(registryTags(d, "u1/e2e-pushpull").find("\"1.0\""), std::string::npos);
  EXPECT_EQ(push.out.find(d.token), std::string::npos);

  ProcessResult pull = klumoctl({"pull", "e2e-pushpull:1.0"});
  ASSERT_EQ(pull.status, 0) << pull.out << pull.err;
  EXPECT_EQ(pull.err, "");
  EXPECT_TRUE(std::regex_search(pull.out, std::regex("Pull image `" + target("e2e-pushpull:1.0") +
                                                     "` succeed, total time elapsed " + kDuration +
                                                     ", run `docker image` to view the image.\n$")))
      << pull.out;
  EXPECT_TRUE(engineHasImage(d, target("e2e-pushpull:1.0")));
}

TEST_F(ImageE2E, WrongRegistryTokenFailsAndStillRemovesTheTag) {
  KLUMO_REQUIRE_DOCKER(d);
  std::string wrong = home.path() + "/wrong-token";
  std::ofstream(wrong) << "not-the-registry-password";
  start(d, wrong);
  cleanup = {"e2e-wrongtoken:1.0", target("e2e-wrongtoken:1.0")};
  ASSERT_EQ(importImage(d, "e2e-wrongtoken:1.0", 16 * 1024), "");

  ProcessResult push = klumoctl({"push", "e2e-wrongtoken:1.0"});
  EXPECT_EQ(push.status, 1) << push.out;
  EXPECT_TRUE(std::regex_match(
      push.err, std::regex(std::string(kDate) + "Image push error: .*unauthorized.*\n")))
      << push.err;
  EXPECT_FALSE(engineHasImage(d, target("e2e-wrongtoken:1.0")));
  EXPECT_EQ(push.err.find("not-the-registry-password"), std::string::npos);
}

TEST_F(ImageE2E, InterruptDuringAPushCancelsItAndNamesTheLeftoverTag) {
  KLUMO_REQUIRE_DOCKER(d);
  start(d, d.tokenFile);
  cleanup = {"e2e-interrupt:1.0", target("e2e-interrupt:1.0")};
  ASSERT_EQ(importImage(d, "e2e-interrupt:1.0", 100 * 1024 * 1024), "");

  Subprocess push(argv({"push", "e2e-interrupt:1.0"}), env);
  ASSERT_TRUE(push.waitForOutput("Pushing", std::chrono::seconds(60)));
  push.signal(SIGINT);
  ProcessResult r = push.wait();
  EXPECT_EQ(r.status, 1) << r.out;
  std::string leftover = target("e2e-interrupt:1.0");
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex(
          std::string(kDate) +
          "The tagged docker image deleted failed\\. You could delete the image by ` docker rmi " +
          std::regex_replace(leftover, std::regex("[.]"), "\\.") + " ` \n" + kDate +
          "Image push error: context canceled\n")))
      << r.err;
}

}  // namespace
}  // namespace klumo::testing
