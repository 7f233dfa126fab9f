// Many GETs at once: each check gets its own answer, in order, and one slow
// or refused peer neither holds up nor spoils the others.
#include "http/multi_get.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "unit/http/local_server.h"

namespace klumo::http {
namespace {

using namespace std::chrono_literals;

// A loopback socket that listens but never answers: connections wait in
// its backlog. Closed with the object.
struct Silent {
  Silent() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 8);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Silent() { ::close(fd); }
  int fd, port;
};

TEST(GetStatuses, EachCheckHasItsOwnAnswerInOrder) {
  testing::LocalServer server;
  server.server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'x'), "text/plain");
  });
  server.server.Get("/gone",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.server.Get(R"(/as-is/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    // The path arrives as written: "%2e" is not turned into "%252e".
    res.status = req.target == "/as-is/%2e" ? 204 : 500;
  });
  server.start();
  Silent silent;
  std::string closed;
  {
    Silent gone;
    closed = "http://127.0.0.1:" + std::to_string(gone.port) + "/";
  }
  std::string slow = "http://127.0.0.1:" + std::to_string(silent.port) + "/";
  std::string slowTarget = "127.0.0.1:" + std::to_string(silent.port);

  auto began = std::chrono::steady_clock::now();
  auto answers = getStatuses(nullptr, {{server.url("/ok"), 5s},
                                       {slow, 200ms},
                                       {server.url("/gone"), 5s},
                                       {closed, 5s},
                                       {server.url("/as-is/%2e"), 5s},
                                       {"http://[nope/", 5s}});
  // All at once: the silent peer's limit, not the sum of them.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_FALSE(answers[0].err);
  EXPECT_EQ(answers[1].err.text(), "timed out after 200ms");
  EXPECT_EQ(answers[2].status, 404);
  EXPECT_FALSE(answers[2].err);
  EXPECT_EQ(answers[3].err.text(),
            "dial tcp " + closed.substr(7, closed.size() - 8) + ": connect: connection refused");
  EXPECT_EQ(answers[4].status, 204);
  EXPECT_TRUE(answers[5].err);
  EXPECT_EQ(answers[5].status, 0);
}

TEST(GetStatuses, ADoneContextEndsWhatStillRuns) {
  Silent silent;
  auto ctx = Context::WithCancel(Context::Background());
  ctx->cancel();
  auto answers = getStatuses(ctx, {{"http://127.0.0.1:" + std::to_string(silent.port) + "/", 60s}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].err.text(), "context canceled");
}

}  // namespace
}  // namespace klumo::http
