// lumod's HTTP front over a real socket: body limit, JSON on every refusal,
// the bytes of an answer, idle clients, the access log.
#include "lumod/server/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <regex>
#include <thread>

#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

class Http : public LumodFixture {
 protected:
  void SetUp() override {
    LumodFixture::SetUp();
    server_ =
        std::make_unique<HttpServer>([this](const Incoming& in) { return service_->handle(in); },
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

  // A plain TCP connection to the server, for bytes no HTTP client sends.
  int connectRaw() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  static void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything the server sends until it closes (or 5 s pass); closes `fd`.
  static std::string readToEnd(int fd) {
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 5000) > 0) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return got;
  }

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

namespace lumod::testing {
namespace {

std::string answer(const std::string& status, const std::string& terms, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + (terms == "close" ? "Connection: close\r\n" : "") +
         "Content-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/json\r\n" +
         (terms == "close" ? "" : "Keep-Alive: timeout=1, max=5\r\n") + "\r\n" + body;
}

constexpr const char* kUnauthorized = R"({"error":"unauthorized"})";

TEST_F(Http, AKeptAliveConnectionAnswersInOrderAndClosesAfterItsFifth) {
  int fd = connectRaw();
  std::string get = "GET /v1/regions HTTP/1.1\r\nHost: x\r\n\r\n";
  sendAll(fd, get + get + get + get + get + get);  // pipelined; the sixth is never answered
  std::string want;
  for (int i = 0; i < 4; ++i) want += answer("401 Unauthorized", "keep-alive", kUnauthorized);
  want += answer("401 Unauthorized", "close", kUnauthorized);
  EXPECT_EQ(readToEnd(fd), want);

  struct Case {
    const char* request;
    std::string want;
  } cases[] = {
      {"GET /v1/regions HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       answer("401 Unauthorized", "close", kUnauthorized)},
      // HTTP/1.0 without keep-alive is closed after its answer.
      {"GET /v1/regions HTTP/1.0\r\n\r\n", answer("401 Unauthorized", "keep-alive", kUnauthorized)},
      {"HEAD /v1/regions HTTP/1.0\r\n\r\n",
       "HTTP/1.1 401 Unauthorized\r\nAccept-Ranges: bytes\r\nContent-Length: 24\r\n"
       "Content-Type: application/json\r\nKeep-Alive: timeout=1, max=5\r\n\r\n"},
  };
  for (const auto& c : cases) {
    int one = connectRaw();
    sendAll(one, c.request);
    EXPECT_EQ(readToEnd(one), c.want) << c.request;
  }
}

// Answers the front makes itself are JSON like every other refusal, end the
// connection, and are logged with the time they took from their first byte,
// not from some earlier request's.
TEST_F(Http, UnreadableRequestsAreRefusedWithJsonAndTimedFromTheirFirstByte) {
  struct Case {
    std::string request;
    std::string want;
  } cases[] = {
      {"GARBAGE\r\n\r\n", answer("400 Bad Request", "keep-alive",
                                 R"({"error":"InvalidArgs","desc":"The request is malformed."})")},
      {"GET /v1/regions HTTP/2.0\r\nHost: x\r\n\r\n",
       answer("400 Bad Request", "keep-alive",
              R"({"error":"InvalidArgs","desc":"The request is malformed."})")},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       answer(
           "414 URI Too Long", "keep-alive",
           R"({"error":"RequestURITooLong","desc":"The request target is longer than 8192 bytes."})")},
      {"GET /" + std::string(70000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       answer(
           "414 URI Too Long", "keep-alive",
           R"({"error":"RequestURITooLong","desc":"The request target is longer than 8192 bytes."})")},
      {"POST /v1/evons HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n{",
       answer(
           "413 Payload Too Large", "keep-alive",
           R"({"error":"RequestEntityTooLarge","desc":"The request body is larger than 1 MiB."})")},
      {"TRACE /v1/regions HTTP/1.1\r\nHost: x\r\n\r\n",
       answer("404 Not Found", "keep-alive",
              R"({"error":"NotFound","desc":"Resource is not found."})")},
  };
  // Each waits this long on its connection before sending: a log that timed
  // it from anything but its first byte would show at least that.
  constexpr int kIdleMs = 300;
  for (const auto& c : cases) {
    int fd = connectRaw();
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
    sendAll(fd, c.request);
    EXPECT_EQ(readToEnd(fd), c.want) << c.request.substr(0, 40);
  }
  std::string log = this->log(std::size(cases));
  std::regex line(R"(\S+ \S+ \S* \S* (\d+) ([0-9.]+)ms reqid=-\n)");
  int lines = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++lines) {
    EXPECT_LT(std::stod((*it)[2]), kIdleMs) << it->str();
  }
  EXPECT_EQ(lines, static_cast<int>(std::size(cases))) << log;
}

TEST_F(Http, IdleAndHalfSentConnectionsDoNotKeepANewClientOut) {
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(connectRaw());
    if (i % 2) sendAll(idle.back(), "GET /v1/regions HTTP/1.1\r\nHost: x\r\n");  // never finished
  }
  Incoming in = signedRequest(kAlice, "GET", "/v1/regions");
  httplib::Headers headers;
  for (const auto& [k, v] : in.headers) headers.emplace(k, v);
  auto cli = client();
  cli.set_read_timeout(3);
  auto res = cli.Get("/v1/regions", headers);
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace lumod::testing
