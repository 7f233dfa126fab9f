// lumod's HTTP front over a real socket: body limit, JSON on every refusal,
// the access log.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "lumod/http_server.h"
#include "lumod_fixture.h"

namespace lumod::testing {
namespace {

class Http : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    server_ = std::make_unique<HttpServer>(
        [this](const Incoming& in) { return service_->handle(in); },
        [this](const std::string& line) {
          std::lock_guard<std::mutex> lock(mu_);
          log_ += line;
        });
    ASSERT_FALSE(server_->bind("127.0.0.1:0"));
    serving_ = std::thread([this] { server_->serve(); });
  }
  void TearDown() override {
    server_->stop();
    serving_.join();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", server_->port()); }

  // The access log so far, once it has `lines` lines (the server writes a
  // line just after its answer went out) or after a second.
  std::string log(long lines) {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (std::count(log_.begin(), log_.end(), '\n') >= lines) return log_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }

  std::mutex mu_;
  std::string log_;
  std::unique_ptr<HttpServer> server_;
  std::thread serving_;
};

TEST_F(Http, BodiesOverOneMebibyteAreRefusedWith413) {
  auto cli = client();
  std::string big(kMaxBodyBytes + 1, 'x');
  auto res = cli.Post("/v1/evons", big, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res->body,
            R"({"error":"RequestEntityTooLarge","desc":"The request body is larger than 1 MiB."})");

  // At the limit the body is read and judged on its signature.
  auto atLimit = cli.Post("/v1/evons", std::string(kMaxBodyBytes, ' '), "application/json");
  ASSERT_TRUE(atLimit);
  EXPECT_EQ(atLimit->status, 401);
}

TEST_F(Http, TheAccessLogHasOneLinePerRequestAndNoSecret) {
  Incoming in = signedRequest(kAlice, "POST", "/v1/evons", R"({"name":"a1","mode":"PRIVATE"})");
  httplib::Headers headers;
  for (const auto& [k, v] : in.headers) {
    if (k != "Content-Type" && k != "Host") headers.emplace(k, v);
  }
  auto cli = client();
  // The signature names the Host the fixture signs for.
  headers.emplace("Host", "127.0.0.1:3214");
  auto res = cli.Post("/v1/evons?x=secret-query", headers, in.body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);  // the query was not signed
  auto ok = cli.Post("/v1/evons", headers, in.body, "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  std::string log = this->log(2);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find(" POST /v1/evons 401 "), std::string::npos) << log;
  EXPECT_NE(log.find(" POST /v1/evons 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("reqid=unit-test-reqid1"), std::string::npos) << log;
  EXPECT_NE(log.find("note=signature mismatch for AK-ALICE"), std::string::npos) << log;
  for (const char* secret : {"alice-secret", "Kelto", "secret-query"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
  }
}

}  // namespace
}  // namespace lumod::testing
