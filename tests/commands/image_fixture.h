// Command tests of push and pull: klumoctl runs in-process, logged in, aimed
// at a fake controller and, through DOCKER_HOST, at a scripted stand-in
// Engine on a unix socket.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "account_fixture.h"
#include "docker/registry_auth.h"
#include "support/fake_engine.h"

namespace klumo::testing {

inline constexpr const char* kToken = "s3cret-registry-token";
inline constexpr const char* kRegistry = "127.0.0.1:5000";

class ImageCommandTest : public AccountTest {
 protected:
  void SetUp() override {
    loginAs("AK", "SK");
    vars["DOCKER_HOST"] = engine.address();
  }

  // The controller's answer to the token request for `shortName`.
  void expectToken(const std::string& query, const std::string& target) {
    fake.expect("GET", "/v1/images/token?" + query)
        .reply(200, R"({"image_name":")" + target + R"(","registry_address":")" + kRegistry +
                        R"(","token":")" + kToken + R"("})");
  }
  void expectVersion(const std::string& version = "20.10.24") {
    engine.expect("GET", "/v1.20/version",
                  EngineReply::json(200, R"({"Version":")" + version + R"("})"));
  }
  static EngineReply stream(std::vector<std::string> messages) {
    EngineReply r;
    r.chunks = std::move(messages);
    return r;
  }

  // "METHOD target" of every request the Engine got.
  std::vector<std::string> engineRequests() const {
    std::vector<std::string> out;
    for (const auto& r : engine.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  // The registry token must never show.
  static void expectNoToken(const CliResult& r) {
    EXPECT_EQ(r.out.find(kToken), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
  }

  FakeEngine engine{"/tmp/klumo-cmd-engine." + std::to_string(getpid()) + ".sock"};
};

// Matches `text` against a regular expression in full (image_fixture.cc, so
// that one file of the suite instantiates <regex>).
bool matches(const std::string& text, const std::string& pattern);

// The duration text of an elapsed time.
inline constexpr const char* kDuration = R"(([0-9]+h)?([0-9]+m)?[0-9.]+(s|ms|µs|ns))";

}  // namespace klumo::testing
