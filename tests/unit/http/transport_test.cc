/*
 * Sends real requests through a Client with the curl transport and checks both ends: the response
 * the caller gets and the request the server received. In the fixture's tests, handlers are
 * registered first, then start runs the server, and each exchange is recorded under a lock for
 * last and count to read. The client's port in each record shows whether a connection was reused.
 * The last test leaves the fixture aside and talks to a hand-written peer on a Unix socket.
 */
#include "http/transport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "http/client.h"
#include "unit/http/local_server.h"

namespace klumo::http {
namespace {

using klumo::testing::LocalServer;

// What the server saw of the last request.
struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
  int remotePort = 0;
};

// Owns one server and one client per test. Starting is left to each test, because its handlers
// have to be registered first and the port in the URLs is known only afterwards.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recorded before the response is written, so the client never sees a
    // response the record does not hold yet.
    server.server.set_post_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      // The hook runs on a server thread while the test thread may be reading the records.
      std::lock_guard<std::mutex> g(mu);
      seen.push_back({r.method, r.target, r.body, r.headers, r.remote_port});
    });
  }
  // The client's pooled connections close first: the server would otherwise
  // wait out their keep-alive time when it stops.
  void TearDown() override {
    client = Client(nullptr);
    server.stop();
  }
  void start() { server.start(); }
  // Returns a copy, so the caller can inspect it without the lock; before the first request it is
  // an empty record.
  Seen last() {
    std::lock_guard<std::mutex> g(mu);
    return seen.empty() ? Seen{} : seen.back();
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mu);
    return seen.size();
  }

  // A null context stands for one that is not cancelled.
  Result<std::unique_ptr<Response>> send(std::unique_ptr<Request> req, Ctx ctx = nullptr) {
    return client.Do(ctx ? ctx : Context::Background(), std::move(req));
  }
  // A `len` of -1 means the length is unknown, and 0 with no body means there is nothing to send.
  // The server must be running, since its port goes into the URL.
  std::unique_ptr<Request> request(const std::string& method, const std::string& path,
                                   std::shared_ptr<Body> body = nullptr, int64_t len = 0) {
    auto r = NewRequest(method, server.url(path), std::move(body), len);
    EXPECT_FALSE(r.err) << r.err.text();
    return std::move(r.value);
  }

  std::mutex mu;
  std::vector<Seen> seen;
  Client client{NewCurlTransport()};
  // Last, so that it stops (and its handlers finish) before the rest goes.
  LocalServer server;
};

// Reads to the end before closing, which lets the connection go back to the pool; the reuse tests
// depend on that. A read error fails the test but still returns what arrived.
std::string bodyOf(Response& r) {
  auto all = readAll(*r.body);
  EXPECT_FALSE(all.err) << all.err.text();
  r.body->Close();
  return all.value;
}

TEST_F(TransportTest, SendsOnlyTheRequestsOwnHeadersAndReadsTheResponse) {
  server.server.Get("/v1/evons", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_header("X-Log", "a");
    res.set_content("{\"error\":\"NotFound\"}", "application/json");
  });
  start();
  // The query has to arrive as written, with %2F still encoded and the empty value of `a` kept.
  auto req = request("GET", "/v1/evons?b=%2F&a=");
  req->header.Set("x-reqid", "R1");
  auto res = send(std::move(req));
  ASSERT_FALSE(res.err) << res.err.text();
  // An HTTP error status is an ordinary response here; `err` is for exchanges that failed.
  EXPECT_EQ(res.value->statusCode, 404);
  EXPECT_EQ(res.value->status, "404 Not Found");
  EXPECT_EQ(res.value->header.Get("Content-Type"), "application/json");
  EXPECT_EQ(res.value->header.Values("X-Log"), std::vector<std::string>{"a"});
  // The JSON text is 20 bytes long, quotes and braces included.
  EXPECT_EQ(res.value->contentLength, 20);
  EXPECT_EQ(bodyOf(*res.value), "{\"error\":\"NotFound\"}");

  Seen s = last();
  EXPECT_EQ(s.method, "GET");
  EXPECT_EQ(s.target, "/v1/evons?b=%2F&a=");
  // libcurl adds an Accept header of its own unless told not to, so its absence has to be checked.
  EXPECT_EQ(s.headers.count("Accept"), 0u);
  EXPECT_EQ(s.headers.count("Content-Type"), 0u);
  EXPECT_EQ(s.headers.count("Content-Length"), 0u);
  // The server's header map ignores case, so this finds the name whichever way it was spelled on
  // the wire.
  EXPECT_EQ(s.headers.find("X-Reqid")->second, "R1");
}

TEST_F(TransportTest, BodiesAndLengthsByMethod) {
  server.server.Post("/p",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  server.server.Delete("/p",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  start();
  // The length picks the framing. A POST without a body still announces 0, a known length of 7 is
  // announced as such, and -1 switches to chunked with no length at all. A DELETE without a body
  // has neither header.
  struct Case {
    std::string method;
    std::shared_ptr<Body> body;
    int64_t len;
    std::string wantBody, wantLength, wantChunked;
  } cases[] = {
      {"POST", nullptr, 0, "", "0", ""},
      {"POST", stringBody("{\"a\":1}"), 7, "{\"a\":1}", "7", ""},
      {"POST", stringBody("streamed"), -1, "streamed", "", "chunked"},
      {"DELETE", nullptr, 0, "", "", ""},
  };
  for (auto& c : cases) {
    auto res = send(request(c.method, "/p", c.body, c.len));
    ASSERT_FALSE(res.err) << c.method << ": " << res.err.text();
    bodyOf(*res.value);
    Seen s = last();
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(s.body, c.wantBody) << c.method << " " << c.len;
    auto cl = s.headers.find("Content-Length");
    // An absent header counts as "", which keeps it apart from the "0" of the empty POST.
    EXPECT_EQ(cl == s.headers.end() ? "" : cl->second, c.wantLength) << c.method << " " << c.len;
    auto te = s.headers.find("Transfer-Encoding");
    EXPECT_EQ(te == s.headers.end() ? "" : te->second, c.wantChunked) << c.method << " " << c.len;
    EXPECT_EQ(s.headers.count("Content-Type"), 0u);
    // libcurl can ask for a 100-continue before some uploads, which would cost an extra wait; none
    // may be asked for.
    EXPECT_EQ(s.headers.count("Expect"), 0u);
  }
}

TEST_F(TransportTest, ShortBodyFailsTheRequest) {
  server.server.Post("/p",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  start();
  // The body ends after 3 bytes although 5 were announced. The server would wait for the other 2,
  // so the transport has to end the request itself and name both numbers.
  auto res = send(request("POST", "/p", stringBody("abc"), 5));
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.err.text(),
            "Post \"" + server.url("/p") + "\": http: ContentLength=5 with Body length 3");
}

TEST_F(TransportTest, ReusesTheConnection) {
  server.server.Get("/r", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  start();
  for (int i = 0; i < 3; ++i) {
    auto res = send(request("GET", "/r"));
    ASSERT_FALSE(res.err) << res.err.text();
    bodyOf(*res.value);
  }
  std::lock_guard<std::mutex> g(mu);
  ASSERT_EQ(seen.size(), 3u);
  // The remote port is the client's end of the connection: a new connection would normally come
  // from another one.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
  EXPECT_EQ(seen[1].remotePort, seen[2].remotePort);
}

// Requests of different kinds, one after another through one pooled
// connection: each goes out as its own, with nothing of the one before.
TEST_F(TransportTest, EachRequestOnAReusedConnectionIsSentAsItsOwn) {
  // The answer names the method and target the server understood, so a mix-up shows in the
  // response as well as in the record.
  auto answer = [](const httplib::Request& r, httplib::Response& res) {
    res.set_content(r.method + " " + r.target, "text/plain");
  };
  server.server.Get("/a", answer);
  server.server.Get("/b", answer);
  server.server.Put("/a", answer);
  server.server.Delete("/a", answer);
  server.server.set_keep_alive_max_count(100);  // more than the cases
  start();
  // The order matters, as each case could leave something behind for the next: a header after the
  // first, the lack of a body after HEAD, a body with its length and type after PUT, and the
  // method after DELETE. Plain GETs in between would reveal it.
  struct Case {
    std::string method, path, header;  // header: "Name: value" or empty
    std::string body;                  // sent when not empty
    std::string wantAnswer, wantLength;
  } cases[] = {
      {"GET", "/a", "X-Only-Here: 1", "", "GET /a", ""},
      {"HEAD", "/a", "", "", "", ""},
      {"GET", "/a", "", "", "GET /a", ""},
      {"PUT", "/a", "Content-Type: text/plain", "put", "PUT /a", "3"},
      {"GET", "/a?q=1", "", "", "GET /a?q=1", ""},
      {"DELETE", "/a", "", "", "DELETE /a", ""},
      {"GET", "/b", "", "", "GET /b", ""},
  };
  int port = 0;
  for (const auto& c : cases) {
    auto req = c.body.empty() ? request(c.method, c.path)
                              : request(c.method, c.path, stringBody(c.body),
                                        static_cast<int64_t>(c.body.size()));
    if (!c.header.empty()) {
      auto colon = c.header.find(':');
      // Skips the colon and the space: in "X-Only-Here: 1" the colon is at 11, so the value starts
      // at 13.
      req->header.Set(c.header.substr(0, colon), c.header.substr(colon + 2));
    }
    auto res = send(std::move(req));
    ASSERT_FALSE(res.err) << c.method << " " << c.path << ": " << res.err.text();
    EXPECT_EQ(bodyOf(*res.value), c.wantAnswer) << c.method << " " << c.path;
    Seen s = last();
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(s.target, c.path);
    EXPECT_EQ(s.body, c.body) << c.method << " " << c.path;
    auto cl = s.headers.find("Content-Length");
    EXPECT_EQ(cl == s.headers.end() ? "" : cl->second, c.wantLength) << c.method << " " << c.path;
    // rfind from position 0 tests for a prefix, so the header is expected in the case that set it
    // and nowhere else.
    EXPECT_EQ(s.headers.count("X-Only-Here"), c.header.rfind("X-Only-Here", 0) == 0 ? 1u : 0u)
        << c.method << " " << c.path;
    EXPECT_EQ(s.headers.count("Content-Type"), c.header.rfind("Content-Type", 0) == 0 ? 1u : 0u)
        << c.method << " " << c.path;
    // The first case sets the port that the others must share.
    if (port == 0) port = s.remotePort;
    EXPECT_EQ(s.remotePort, port) << c.method << " " << c.path;
  }
}

// A body abandoned halfway through its transfer leaves the pooled handle
// fit for the next request.
TEST_F(TransportTest, AnAbandonedBodyDoesNotSpoilTheNextRequest) {
  // 4 MiB against a 16-byte read: the transfer is far from done when the body is closed.
  const std::string big(4 << 20, 'x');
  server.server.Get("/big", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  server.server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("small", "text/plain");
  });
  start();
  auto res = send(request("GET", "/big"));
  ASSERT_FALSE(res.err) << res.err.text();
  char buf[16];
  auto r = res.value->body->Read(buf, sizeof buf);
  ASSERT_FALSE(r.err) << r.err.text();
  // A read may return fewer than 16 bytes, so only the returned count is compared.
  EXPECT_EQ(std::string(buf, r.value), std::string(r.value, 'x'));
  res.value->body->Close();

  // Leftover bytes of the big body, or its content type, would show up in this response if the
  // handle kept them.
  auto next = send(request("GET", "/small"));
  ASSERT_FALSE(next.err) << next.err.text();
  EXPECT_EQ(next.value->header.Get("Content-Type"), "text/plain");
  EXPECT_EQ(bodyOf(*next.value), "small");
  EXPECT_EQ(last().target, "/small");
}

TEST_F(TransportTest, RefusesControlCharactersInHeadersBeforeSending) {
  server.server.Get("/h",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  start();
  auto req = request("GET", "/h");
  // Written out as it is, this value would end its line and add X-Evil as a header of its own.
  req->header.Set("Authorization", "Kelto ak\r\nX-Evil: 1");
  auto res = send(std::move(req));
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.err.text(), "Get \"" + server.url("/h") +
                                "\": net/http: invalid header field value for \"Authorization\"");
  // The refusal alone is not enough: the server must not have seen a request.
  EXPECT_EQ(count(), 0u);
}

TEST_F(TransportTest, StreamsTheBodyAsItArrives) {
  // The promise ties the two sides together: the server holds back part two until the test has
  // read part one.
  std::promise<void> firstRead;
  auto firstReadDone = firstRead.get_future().share();
  server.server.Get("/stream", [firstReadDone](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/json", [firstReadDone, step = 0](size_t, httplib::DataSink& sink) mutable {
          if (step++ == 0) {
            // Each JSON line is 15 bytes, the newline included.
            sink.write("{\"status\":\"a\"}\n", 15);
          } else {
            // The second part goes out only once the client has the first.
            firstReadDone.wait_for(std::chrono::seconds(5));
            sink.write("{\"status\":\"b\"}\n", 15);
            sink.done();
          }
          return true;
        });
  });
  start();
  auto res = send(request("GET", "/stream"));
  ASSERT_FALSE(res.err) << res.err.text();
  // A chunked response announces no length, which is reported as -1.
  EXPECT_EQ(res.value->contentLength, -1);
  char buf[64];
  auto r = res.value->body->Read(buf, sizeof buf);
  ASSERT_FALSE(r.err);
  // A client that collected the whole body first would return both lines here, after the handler's
  // 5 s wait ran out.
  EXPECT_EQ(std::string(buf, r.value), "{\"status\":\"a\"}\n");
  firstRead.set_value();
  EXPECT_EQ(bodyOf(*res.value), "{\"status\":\"b\"}\n");
}

// libcurl hands over as much as the socket holds, often more than the
// reader's room: what does not fit is held back, and every byte still
// arrives once and in order, whatever the room, sized or chunked.
TEST_F(TransportTest, ALargeBodyArrivesWholeThroughRoomsOfAnySize) {
  std::string bytes(4 << 20, '\0');
  // Values repeat every 251 bytes, and i / 7919 shifts the pattern by one after every 7919. Bytes
  // 0, 1 and 2 are 0, 131 and 11 (262 - 251). With a pattern this irregular, lost, doubled or
  // swapped pieces are very unlikely to go unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 7919) % 251);
  server.server.Get("/sized", [&bytes](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "application/octet-stream");
  });
  server.server.Get("/chunked", [&bytes](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&bytes](size_t at, httplib::DataSink& sink) {
          // Four writes of 1 MiB, at offsets 0 to 3 MiB; the last reaches the full size and ends
          // the body. Each piece is larger than most of the rooms below.
          const size_t k = std::min<size_t>(1 << 20, bytes.size() - at);
          sink.write(bytes.data() + at, k);
          if (at + k == bytes.size()) sink.done();
          return true;
        });
  });
  start();
  // From far less than one delivery to far more. libcurl passes on at most 16384 bytes at a time
  // by default, so 4096 has to split a full delivery and 16385 is one byte more than it.
  const size_t rooms[] = {7, 4096, 16385, 300000, 3 << 20};
  for (const char* path : {"/sized", "/chunked"}) {
    for (size_t room : rooms) {
      auto res = send(request("GET", path));
      ASSERT_FALSE(res.err) << path << ": " << res.err.text();
      std::string got;
      std::vector<char> buf(room);
      for (;;) {
        auto r = res.value->body->Read(buf.data(), buf.size());
        ASSERT_FALSE(r.err) << path << " " << room << ": " << r.err.text();
        // Zero bytes without an error marks the end of the body.
        if (r.value == 0) break;
        got.append(buf.data(), r.value);
      }
      res.value->body->Close();
      // Compared as a truth value, because EXPECT_EQ would print both 4 MiB strings on a failure.
      EXPECT_TRUE(got == bytes) << path << " in rooms of " << room << ": " << got.size()
                                << " bytes";
    }
  }
}

TEST_F(TransportTest, CancelAbortsBothWaitingForTheHeadAndReadingTheBody) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // Handlers hold their own copies of the future: they may still be waking
  // up when the test is over.
  server.server.Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(std::chrono::seconds(5));
    res.set_content("late", "text/plain");
  });
  server.server.Get("/trickle", [released](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [released, step = 0](size_t, httplib::DataSink& sink) mutable {
                                       // The first call sends one byte so that the head and some
                                       // body arrive; the second stalls until the release.
                                       if (step++ == 0) return sink.write("a", 1);
                                       released.wait_for(std::chrono::seconds(5));
                                       sink.done();
                                       return true;
                                     });
  });
  start();

  auto ctx = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ctx->cancel();
  });
  auto res = send(request("GET", "/slow"), ctx);
  // Joined before the first ASSERT, since leaving the test with a running thread object would end
  // the process.
  canceller.join();
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.err.text(), "Get \"" + server.url("/slow") + "\": context canceled");
  // The context error has to stay recognizable by type although the text around it now names the
  // request.
  EXPECT_TRUE(res.err.is<ContextError>());

  // One deadline covers both phases. The head and the "a" come at once, so send succeeds, and the
  // 50 ms run out while readAll waits for more.
  auto ctx2 = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(50));
  auto res2 = send(request("GET", "/trickle"), ctx2);
  ASSERT_FALSE(res2.err) << res2.err.text();
  auto all = readAll(*res2.value->body);
  EXPECT_EQ(all.value, "a");
  ASSERT_TRUE(all.err);
  // An error met while reading the body comes without the method and URL in front, unlike the one
  // from send above.
  EXPECT_EQ(all.err.text(), "context deadline exceeded");
  // Frees the handlers still waiting, so that stopping the server in TearDown does not take their
  // full 5 s.
  release.set_value();
}

TEST_F(TransportTest, ConnectionRefusedNamesMethodUrlAndAddress) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);  // bound but never listening, then closed: nobody answers
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v1/evons";
  // Goes to the client directly, because the fixture's server is not started and its URLs would
  // have no port.
  auto res = client.Do(Context::Background(), std::move(NewRequest("GET", url).value));
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.err.text(), "Get \"" + url + "\": dial tcp 127.0.0.1:" + std::to_string(port) +
                                ": connect: connection refused");
}

// A proxy named by the environment is a dead end here: requests to loopback
// names must reach the server directly.
TEST_F(TransportTest, LoopbackNamesBypassTheEnvironmentsProxy) {
  // No handler is registered: the 404 itself proves that this server answered.
  start();
  const char* vars[] = {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"};
  for (const char* v : vars) ::setenv(v, "http://127.0.0.1:9", 1);
  // The mixed-case spelling checks that the name is compared without regard to case.
  for (const char* host : {"127.0.0.1", "localhost", "LocalHost"}) {
    std::string url = std::string("http://") + host + ":" + std::to_string(server.port) + "/p";
    auto res = send(std::move(NewRequest("GET", url).value));
    ASSERT_FALSE(res.err) << host << ": " << res.err.text();
    EXPECT_EQ(res.value->statusCode, 404) << host;
  }
  for (const char* v : vars) ::unsetenv(v);
  EXPECT_EQ(count(), 3u);
  // A request meant for a proxy would carry the whole URL as its target, not just the path.
  EXPECT_EQ(last().target, "/p");
}

TEST(UnixSocket, RequestGoesToTheSocketWithTheUrlsHost) {
  // The process id keeps parallel runs apart. A file left at this path has to go first, as bind
  // fails on an existing one.
  std::string path = "/tmp/klumo-http-" + std::to_string(::getpid()) + ".sock";
  ::unlink(path.c_str());
  int lfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(lfd, 1), 0);
  std::string head;
  // Serves exactly one connection by hand, so the test sees the raw bytes of the request head and
  // not a parsed form.
  std::thread peer([&] {
    int c = ::accept(lfd, nullptr, nullptr);
    char buf[1024];
    // The head may come in several pieces; the blank line marks its end. A closed or failed
    // connection ends the loop too.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    // The length of 2 matches "ok", and the close header tells the client not to keep this
    // connection.
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!::write(c, reply.data(), reply.size());
    ::close(c);
  });
  Client client(NewCurlTransport({.unixSocket = path}));
  // The name docker is not looked up: the socket path decides where the request goes, and the URL
  // supplies only the Host header and the target.
  auto res = client.Do(Context::Background(),
                       std::move(NewRequest("GET", "http://docker/v1.20/version").value));
  // The peer writes to `head` without a lock, so it must have finished before the checks below
  // read it.
  peer.join();
  ::close(lfd);
  ::unlink(path.c_str());
  ASSERT_FALSE(res.err) << res.err.text();
  EXPECT_EQ(bodyOf(*res.value), "ok");
  EXPECT_EQ(head.rfind("GET /v1.20/version HTTP/1.1\r\nHost: docker\r\n", 0), 0u) << head;

  // The socket file has just been removed, so connecting fails with the system's "no such file"
  // text, and the error names the path in place of a host and port.
  Client gone(NewCurlTransport({.unixSocket = path}));
  auto failed =
      gone.Do(Context::Background(), std::move(NewRequest("GET", "http://docker/_ping").value));
  ASSERT_TRUE(failed.err);
  EXPECT_EQ(failed.err.text(), "Get \"http://docker/_ping\": dial unix " + path +
                                   ": connect: no such file or directory");
}

}  // namespace
}  // namespace klumo::http
