// lumod's health probes: the path goes out as the release wrote it, and
// each answer reads as the reason a failed deployment shows.
#include "lumod/runtime/health_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "lumod/runtime/runtime_log.h"
#include "unit/lumod/layers.h"

namespace lumod {
namespace {

// Escapes already in the path, dot segments and the query pass through untouched, so %2e is not
// escaped a second time. Spaces, CR, LF, '#' and bytes above ASCII become uppercase escapes:
// \xc3\xa9# turns into %C3%A9%23.
TEST(ProbeTarget, ThePathAsWrittenWithNothingThatCouldEndTheRequestLine) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/health", "/health"},
      {"/a%2e%2E/./b/../c?x=1&y=%20", "/a%2e%2E/./b/../c?x=1&y=%20"},
      {"/a b", "/a%20b"},
      {"/x\r\nHost: evil", "/x%0D%0AHost:%20evil"},
      {"/caf\xc3\xa9#top", "/caf%C3%A9%23top"},
  };
  for (const auto& c : cases) EXPECT_EQ(probeTarget(c.path), c.want) << c.path;
}

// A loopback listener that reads one request's first line and answers it
// with `reply` (nothing at all when it is empty).
class OneRequest {
 public:
  explicit OneRequest(std::string reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one and getsockname reads it back.
    // Listening before the thread starts lets a probe connect even if accept has not been reached
    // yet.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string got;
      // One read may return only part of the request, so reading goes on to the blank line that
      // ends the headers.
      while (got.find("\r\n\r\n") == std::string::npos) {
        ssize_t k = read(c, buf, sizeof buf);
        if (k <= 0) break;
        got.append(buf, static_cast<size_t>(k));
      }
      line_ = got.substr(0, got.find("\r\n"));
      if (!reply_.empty()) {
        ssize_t ignored = write(c, reply_.data(), reply_.size());
        (void)ignored;
      } else {
        // Holding the connection open makes the probe run into its timeout; closing it would show
        // an end of stream instead.
        char b;
        ssize_t ignored = read(c, &b, 1);  // until the probe gives up
        (void)ignored;
      }
      close(c);
    });
  }
  ~OneRequest() {
    // On Linux this wakes an accept that is still waiting, which then fails and lets the thread
    // return. Without it the join would hang when no probe ever connected.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  std::string line() {
    // The thread writes line_ without a lock, so it may be read only after the join. This blocks
    // until a request has been handled.
    if (thread_.joinable()) thread_.join();
    return line_;
  }

 private:
  std::string reply_, line_;
  int fd_ = -1, port_ = 0;
  std::thread thread_;
};

TEST(HealthProbe, SendsThePathAsGivenAndSaysWhatCameBack) {
  OneRequest ok("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  OneRequest missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  OneRequest silent("");
  int refusedPort;
  {
    OneRequest gone("x");
    refusedPort = std::stoi(gone.url("").substr(17));
  }  // nothing listens there any more
  std::vector<Probe> probes = {
      {ok.url(probeTarget("/a%2e/./b")), 2000},
      {missing.url("/missing"), 2000},
      {silent.url("/slow"), 200},
      {"http://127.0.0.1:" + std::to_string(refusedPort) + "/health", 2000},
  };
  // Results are written into the same vector, and want is matched to it by index.
  runProbes(probes);
  EXPECT_EQ(ok.line(), "GET /a%2e/./b HTTP/1.1");
  struct Want {
    bool healthy;
    std::string answer;
  } want[] = {{true, "answered 204"},
              {false, "answered 404"},
              {false, "timed out after 200 ms"},
              {false, "was refused a connection"}};
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(probes[i].healthy, want[i].healthy) << probes[i].url;
    EXPECT_EQ(probes[i].answer, want[i].answer) << probes[i].url;
  }
}

// lumod's log is one line per event, whatever the Engine's or a probe's
// text holds.
TEST(RuntimeLog, OutsideTextStaysOnOneLineAndCannotSteerTheTerminal) {
  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  // The literal is split because \x07d would be read as one hex escape, 'd' being a hex digit.
  logLine(
      "Docker Engine: bad\nnews \x1b[2J\x07"
      "done\tok");
  // The sink refers to the local vector, so it is replaced before that goes out of scope.
  setLogSink({});
  EXPECT_EQ(lines, std::vector<std::string>{"Docker Engine: bad^Jnews ^[[2J^Gdone ok"});
}

}  // namespace
}  // namespace lumod
