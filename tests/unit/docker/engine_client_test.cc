#include "docker/engine_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "docker/progress_display.h"
#include "support/fake_engine.h"

namespace klumo::docker {
namespace {

using testing::EngineReply;
using testing::EngineRequest;
using testing::FakeEngine;

std::string socketPath(const char* name) {
  return "/tmp/klumo-engine-test." + std::to_string(getpid()) + "." + name + ".sock";
}

std::shared_ptr<EngineClient> client(const std::string& host) {
  http::Header h;
  h.Set("User-Agent", "engine-api-cli-1.0");
  auto c = EngineClient::New(host, "1.20", h);
  EXPECT_FALSE(c.err) << c.err.text();
  return c.value;
}

Ctx bg() { return Context::Background(); }

TEST(EngineClient, SendsEachOperationAsOneRequest) {
  FakeEngine engine(socketPath("ops"));
  engine.expect("GET", "/v1.20/version",
                EngineReply::json(200, R"({"Version":"20.10.24","ApiVersion":"1.41"})"));
  engine.expect("GET", "/v1.20/images/json",
                EngineReply::json(200, R"([{"Id":"sha256:aa"},{"Id":"sha256:bb"}])"));
  engine.expect("POST", "/v1.20/images/sha256:aa/tag", EngineReply::json(201, ""));
  engine.expect("POST", "/v1.20/images/127.0.0.1:5000/u1/app/push",
                EngineReply::json(200, "{\"status\":\"ok\"}\n"));
  engine.expect("POST", "/v1.20/images/create", EngineReply::json(200, "{\"status\":\"ok\"}\n"));
  engine.expect("DELETE", "/v1.20/images/127.0.0.1:5000/u1/app:1.0", EngineReply::json(200, "[]"));
  auto c = client(engine.address());

  auto v = c->ServerVersion(bg());
  EXPECT_EQ(v.value, "20.10.24");
  auto list = c->ImageList(bg(), "app:1.0");
  ASSERT_FALSE(list.err) << list.err.text();
  ASSERT_EQ(list.value.size(), 2u);
  EXPECT_EQ(list.value[1].id, "sha256:bb");
  EXPECT_FALSE(c->ImageTag(bg(), "sha256:aa", "127.0.0.1:5000/u1/app:1.0"));
  auto push = c->ImagePush(bg(), "127.0.0.1:5000/u1/app:1.0", "QVVUSA==");
  ASSERT_FALSE(push.err) << push.err.text();
  EXPECT_EQ(http::readAll(*push.value).value, "{\"status\":\"ok\"}\n");
  push.value->Close();
  auto pull = c->ImagePull(bg(), "127.0.0.1:5000/u1/app", "UFVMTA==");
  ASSERT_FALSE(pull.err) << pull.err.text();
  http::drainAndClose(*pull.value);
  EXPECT_FALSE(c->ImageRemove(bg(), "127.0.0.1:5000/u1/app:1.0"));

  std::vector<EngineRequest> got = engine.requests();
  std::vector<std::string> targets;
  for (const auto& r : got) {
    targets.push_back(r.method + " " + r.target);
    EXPECT_EQ(r.header("User-Agent"), "engine-api-cli-1.0");
    EXPECT_EQ(r.header("Host"), "docker");
    EXPECT_EQ(r.body, "");
  }
  EXPECT_EQ(targets,
            (std::vector<std::string>{
                "GET /v1.20/version",
                "GET /v1.20/images/json?filter=app%3A1.0",
                "POST /v1.20/images/sha256:aa/tag?repo=127.0.0.1%3A5000%2Fu1%2Fapp&tag=1.0",
                "POST /v1.20/images/127.0.0.1:5000/u1/app/push?tag=1.0",
                "POST /v1.20/images/create?fromImage=127.0.0.1%3A5000%2Fu1%2Fapp&tag=latest",
                "DELETE /v1.20/images/127.0.0.1:5000/u1/app:1.0?noprune=1",
            }));
  EXPECT_EQ(got[3].header("X-Registry-Auth"), "QVVUSA==");
  EXPECT_EQ(got[4].header("X-Registry-Auth"), "UFVMTA==");
  EXPECT_FALSE(got[0].hasHeader("X-Registry-Auth"));
  EXPECT_TRUE(engine.unused().empty());
}

TEST(EngineClient, TagDefaultsToLatestPushSendsEmptyTag) {
  FakeEngine engine(socketPath("tags"));
  engine.expect("POST", "/v1.20/images/0123456789ab/tag", EngineReply::json(201, ""));
  engine.expect("POST", "/v1.20/images/reg/app/push", EngineReply::json(200, ""));
  auto c = client(engine.address());
  EXPECT_FALSE(c->ImageTag(bg(), "0123456789ab", "reg/app"));
  auto push = c->ImagePush(bg(), "reg/app", "x");
  ASSERT_FALSE(push.err);
  http::drainAndClose(*push.value);
  auto got = engine.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].target, "/v1.20/images/0123456789ab/tag?repo=reg%2Fapp&tag=latest");
  EXPECT_EQ(got[1].target, "/v1.20/images/reg/app/push?tag=");
}

TEST(EngineClient, TcpAddressWithPathPrefix) {
  FakeEngine engine;
  engine.expect("GET", "/engine/v1.20/version", EngineReply::json(200, R"({"Version":"1.12.0"})"));
  auto c = client(engine.address() + "/engine/");
  EXPECT_EQ(c->ServerVersion(bg()).value, "1.12.0");
  auto got = engine.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].header("Host"), engine.address().substr(6));
}

TEST(EngineClient, RetriesOnceWithEmptyCredentialsAfter401) {
  FakeEngine engine(socketPath("retry"));
  engine.expect("POST", "/v1.20/images/create",
                EngineReply::json(401, R"({"message":"login first"})"));
  engine.expect("POST", "/v1.20/images/create", EngineReply::json(200, "{\"status\":\"Pulled\"}"));
  engine.expect("POST", "/v1.20/images/r/a/push", EngineReply::json(401, R"({"message":"no"})"));
  engine.expect("POST", "/v1.20/images/r/a/push",
                EngineReply::json(401, R"({"message":"still no"})"));
  auto c = client(engine.address());

  auto pull = c->ImagePull(bg(), "r/a:1", "CRED");
  ASSERT_FALSE(pull.err) << pull.err.text();
  EXPECT_EQ(http::readAll(*pull.value).value, "{\"status\":\"Pulled\"}");
  pull.value->Close();
  // The second answer is final, also when it is another 401.
  auto push = c->ImagePush(bg(), "r/a:1", "CRED");
  EXPECT_EQ(push.err.text(), "Error response from daemon: still no");

  auto got = engine.requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].header("X-Registry-Auth"), "CRED");
  EXPECT_TRUE(got[1].hasHeader("X-Registry-Auth"));
  EXPECT_EQ(got[1].header("X-Registry-Auth"), "");
  EXPECT_EQ(got[1].target, got[0].target);
  EXPECT_EQ(got[2].header("X-Registry-Auth"), "CRED");
  EXPECT_EQ(got[3].header("X-Registry-Auth"), "");
}

TEST(EngineClient, RefusalTexts) {
  FakeEngine engine(socketPath("refusals"));
  engine.expect("POST", "/v1.20/images/nope/tag",
                EngineReply::json(404, "{\"message\":\"No such image: nope\"}\n"));
  EngineReply text = EngineReply::json(500, "  disk full\n");
  text.contentType = "text/plain";
  engine.expect("DELETE", "/v1.20/images/a", text);
  engine.expect("GET", "/v1.20/images/json", EngineReply::json(409, ""));
  engine.expect("GET", "/v1.20/version", EngineReply::json(200, "[]"));
  auto c = client(engine.address());
  EXPECT_EQ(c->ImageTag(bg(), "nope", "r/a:1").text(),
            "Error response from daemon: No such image: nope");
  EXPECT_EQ(c->ImageRemove(bg(), "a").text(), "Error response from daemon: disk full");
  EXPECT_EQ(c->ImageList(bg(), "x:latest").err.text(),
            "Error: request returned Conflict for API route and version "
            "http://docker/v1.20/images/json?filter=x%3Alatest, check if the server supports the "
            "requested API version");
  EXPECT_EQ(c->ServerVersion(bg()).err.text(),
            "Error response from daemon: unreadable version answer");
}

TEST(EngineClient, UnreachableEngine) {
  std::string missing = socketPath("missing");
  auto c = client("unix://" + missing);
  EXPECT_EQ(c->ServerVersion(bg()).err.text(), "Cannot connect to the Docker daemon at unix://" +
                                                   missing + ". Is the docker daemon running?");

  int port;
  {
    FakeEngine gone;  // a port that was just free and is closed again
    port = std::stoi(gone.address().substr(gone.address().rfind(':') + 1));
  }
  std::string host = "tcp://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(client(host)->ServerVersion(bg()).err.text(),
            "Cannot connect to the Docker daemon at " + host + ". Is the docker daemon running?");

  auto npipe = EngineClient::New("npipe:////./pipe/docker_engine", "1.20", {});
  EXPECT_EQ(npipe.err.text(), "named pipe addresses (npipe://) can only be used on Windows");
}

TEST(EngineClient, DoneContextsEndRequestsWithTheirError) {
  FakeEngine engine(socketPath("ctx"));
  EngineReply silent = EngineReply::json(200, "{}");
  silent.silence = std::chrono::seconds(30);
  engine.expect("GET", "/v1.20/version", silent);
  auto c = client(engine.address());
  auto limited = Context::WithTimeout(bg(), std::chrono::milliseconds(100));
  EXPECT_EQ(c->ServerVersion(limited).err.text(), "context deadline exceeded");

  auto cancelled = Context::WithCancel(bg());
  cancelled->cancel();
  EXPECT_EQ(c->ImageRemove(cancelled, "x").text(), "context canceled");
  EXPECT_EQ(engine.requests().size(), 1u);  // the cancelled call sent nothing
}

TEST(EngineClient, ProgressStreamIsShownAsItArrivesAndBreaksAreErrors) {
  FakeEngine engine(socketPath("stream"));
  EngineReply broken;
  broken.chunks = {"{\"status\":\"a\"}\n{\"sta", "tus\":\"b\"}\n"};
  broken.hangUp = true;
  engine.expect("POST", "/v1.20/images/r/a/push", broken);
  EngineReply slow;
  slow.chunks = {"{\"status\":\"first\"}\n", "{\"status\":\"second\"}\n"};
  slow.pause = std::chrono::seconds(30);
  engine.expect("POST", "/v1.20/images/create", slow);
  auto c = client(engine.address());

  auto push = c->ImagePush(bg(), "r/a:1", "x");
  ASSERT_FALSE(push.err);
  StringWriter out;
  Error err = displayJSONMessagesStream(*push.value, out);
  EXPECT_EQ(out.str(), "a\nb\n") << err.text();
  EXPECT_FALSE(err.text().empty());
  EXPECT_NE(err.text(), "context canceled");

  // A cancellation while the Engine is quiet ends the display at once.
  auto ctx = Context::WithTimeout(bg(), std::chrono::milliseconds(200));
  auto pull = c->ImagePull(ctx, "r/a:1", "x");
  ASSERT_FALSE(pull.err);
  StringWriter quiet;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(displayJSONMessagesStream(*pull.value, quiet).text(), "context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace klumo::docker
