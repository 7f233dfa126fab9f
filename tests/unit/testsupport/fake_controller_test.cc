#include "support/fake_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace klumo::testing {
namespace {

// A client that sends targets as written, without re-encoding them.
httplib::Client clientOf(const FakeController& fake) {
  httplib::Client c(fake.url());
  c.set_url_encode(false);
  return c;
}

TEST(FakeController, AnswersStubsAndRecordsRawRequests) {
  FakeController fake;
  fake.expect("GET", "/v1/evons/a%2Fb?x=1+2&y=")
      .reply(200, R"({"ok":true})")
      .header("X-Reqid", "r1");
  fake.expect("POST", "/v1/evons").reply(404, "<html>").header("Content-Type", "text/html");

  auto c = clientOf(fake);
  auto got = c.Get("/v1/evons/a%2Fb?x=1+2&y=", {{"X-Reqid", "abc"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"ok":true})");
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(got->get_header_value("X-Reqid"), "r1");

  auto posted = c.Post("/v1/evons", R"({"name":"a"})", "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 404);
  EXPECT_EQ(posted->get_header_value("Content-Type"), "text/html");

  auto seen = fake.received();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/v1/evons/a%2Fb");
  EXPECT_EQ(seen[0].query, "x=1+2&y=");
  EXPECT_EQ(seen[0].header("x-reqid"), "abc");
  EXPECT_FALSE(seen[0].hasHeader("REMOTE_ADDR"));
  EXPECT_EQ(seen[1].target(), "/v1/evons");
  EXPECT_EQ(seen[1].body, R"({"name":"a"})");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
}

TEST(FakeController, EachStubAnswersOnceInRegistrationOrder) {
  FakeController fake;
  fake.expect("GET", "/v1/regions").reply(200, "[1]");
  fake.expect("GET", "/v1/regions").reply(200, "[2]");
  auto c = clientOf(fake);
  EXPECT_EQ(c.Get("/v1/regions")->body, "[1]");
  EXPECT_EQ(c.Get("/v1/regions")->body, "[2]");
}

TEST(FakeController, ChunkedReplyHasNoContentLength) {
  FakeController fake;
  fake.expect("GET", "/v1/flavors").reply(200, "[]").chunked();
  auto got = clientOf(fake).Get("/v1/flavors");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "[]");
  EXPECT_FALSE(got->has_header("Content-Length"));
  EXPECT_EQ(got->get_header_value("Transfer-Encoding"), "chunked");
}

// The failures a block of test code reports, captured instead of failing.
std::vector<std::string> failuresOf(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
  return out;
}

TEST(FakeController, FailsTheTestOnUnexpectedRequestsAndUnusedStubs) {
  using ::testing::ElementsAre;
  EXPECT_THAT(failuresOf([] {
                FakeController fake;
                auto got = clientOf(fake).Get("/v1/evons?x=1");
                ASSERT_TRUE(got);
                EXPECT_EQ(got->status, 500);
              }),
              ElementsAre("Failed\nfake controller: unexpected request GET /v1/evons?x=1"));
  EXPECT_THAT(failuresOf([] {
                FakeController fake;
                fake.expect("DELETE", "/v1/evons/a");
              }),
              ElementsAre("Failed\nfake controller: stub not used: DELETE /v1/evons/a"));
  // The query is part of the match: a stub without one does not answer a
  // request that has one.
  EXPECT_THAT(failuresOf([] {
                FakeController fake;
                fake.expect("GET", "/v1/evons").reply(200, "[]");
                clientOf(fake).Get("/v1/evons?region=");
              }),
              ElementsAre("Failed\nfake controller: unexpected request GET /v1/evons?region=",
                          "Failed\nfake controller: stub not used: GET /v1/evons"));
}

TEST(FakeController, WritesAHostsConfigNamingItsURL) {
  FakeController fake;
  std::string path = fake.writeHostsConfig(::testing::TempDir());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"lumo-controller":")" + fake.url() + R"("})");
  EXPECT_EQ(fake.url().rfind("http://127.0.0.1:", 0), 0u);
}

}  // namespace
}  // namespace klumo::testing
