// A controller (or what stands between it and us) that misbehaves: goes
// silent, steers an https request to plain http or a request to another
// host, port or scheme, sits behind a dead proxy;
// and trusted roots that cannot be read. Each fails with an error that
// names the real cause, and nothing goes out in clear.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>

#include "http/client.h"
#include "unit/http/local_server.h"
#include "unit/http/throwaway_cert.h"

namespace klumo::http {
namespace {

using namespace std::chrono_literals;

// A loopback port that nobody listens on.
int deadPort() {
  // The zero port in addr lets the kernel pick a free one, and getsockname reads it back. The
  // socket never listens and is closed, so a connection attempt is refused at once instead of
  // hanging.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Runs a plain and a TLS server for each test. The plain one records what reaches it, which is how
// a test proves that a refused redirect sent nothing there; the TLS one exists to redirect to it
// and to check the trusted roots.
class HostileTest : public ::testing::Test {
 protected:
  // The certificate must exist before any fixture object does, because the initializer of tls
  // reads its files from dir.
  static void SetUpTestSuite() {
    dir = klumo::testing::makeThrowawayCert();
    ASSERT_FALSE(dir.empty());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  void SetUp() override {
    // Proxy settings of the machine running the tests would otherwise change where requests go.
    for (const char* v : kProxyVars) ::unsetenv(v);
    // Server threads call this while the test thread may read the list, hence the lock. Only the
    // plain server has this hook, so each entry is a request that travelled unencrypted.
    plain.server.set_post_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard<std::mutex> g(mu);
      inClear.push_back(r.method + " " + r.target + " " + r.get_header_value("Authorization"));
    });
    // A shared future lets several handler threads wait for the one promise.
    auto released = release.get_future().share();
    // Handlers hold their own copy of the future: they may still be waking
    // up when the test is over.
    plain.server.Get("/silent", [released](const httplib::Request&, httplib::Response& res) {
      // Far longer than the 200ms stall limit of the cases, so the client has to give up first;
      // TearDown ends the wait early.
      released.wait_for(10s);
      res.set_content("late", "text/plain");
    });
    plain.server.Get("/half", [released](const httplib::Request&, httplib::Response& res) {
      // Promises 10 bytes but delivers 5, so the client has a head and part of a body when the
      // silence begins. The second call gets offset 5, waits, and returns false to drop the
      // connection.
      res.set_content_provider(10, "application/json",
                               [released](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write("[{\"a\"", 5);
                                 released.wait_for(10s);
                                 return false;
                               });
    });
    // A byte every 40 ms: slow, never silent for long.
    plain.server.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
      // Calls 0 to 7 write one byte each and the ninth ends the body. The whole takes about 360
      // ms, beyond the 200ms limit, while each gap is about 40 ms: the limit must count from the
      // last data, not from the start.
      res.set_chunked_content_provider("text/plain",
                                       [n = 0](size_t, httplib::DataSink& sink) mutable {
                                         std::this_thread::sleep_for(40ms);
                                         if (n++ == 8) {
                                           sink.done();
                                           return true;
                                         }
                                         return sink.write("x", 1);
                                       });
    });
    // The target of the refused redirects. It would answer 200, so a client that followed one
    // would succeed and leave an entry in inClear.
    plain.server.Post("/v1/evons",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    // /away/STATUS/N answers STATUS with the N-th of `away` as its Location.
    plain.server.Post(R"(/away/(\d+)/(\d+))",
                      [this](const httplib::Request& r, httplib::Response& res) {
                        res.status = std::stoi(r.matches[1]);
                        // For example /away/307/2 answers 307 with away[2]. The list is filled
                        // later in SetUp, before a test can send a request.
                        res.set_header("Location", away.at(std::stoul(r.matches[2])));
                      });
    plain.server.Post("/v1/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", "/v1/here?x=1");
    });
    // Echoes the query and the body, so the answer shows whether a followed 307 kept both: "here 1
    // {\"a\":1}".
    plain.server.Post("/v1/here", [](const httplib::Request& r, httplib::Response& res) {
      res.set_content("here " + r.get_param_value("x") + " " + r.body, "text/plain");
    });
    plain.start();
    const std::string port = std::to_string(plain.port);
    // The port is known only after start. The test picks these by index: 0 is another host name
    // for the same machine, 1 the same without a scheme, 2 another port, 3 another scheme on the
    // same port.
    away = {"http://localhost:" + port + "/v1/evons", "//localhost:" + port + "/v1/evons",
            "http://127.0.0.1:" + std::to_string(deadPort()) + "/v1/evons",
            "https://127.0.0.1:" + port + "/v1/evons"};

    tls.server.Post("/v1/evons", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", plain.url("/v1/evons"));
    });
    tls.server.Get("/v1/evons", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[]", "application/json");
    });
    tls.start();
  }

  void TearDown() override {
    for (const char* v : kProxyVars) ::unsetenv(v);
    // Must come before the stops: they join the server threads, which would otherwise sit in a
    // waiting handler for up to 10 s.
    release.set_value();
    tls.stop();
    plain.stop();
  }

  static constexpr const char* kProxyVars[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                               "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                               "no_proxy",    "NO_PROXY"};
  static inline std::string dir;
  std::promise<void> release;
  std::mutex mu;
  std::vector<std::string> inClear;
  std::vector<std::string> away;
  // The servers are declared last and so destroyed first, while the lock, the lists and the
  // promise their handlers use still exist.
  klumo::testing::LocalServer plain;
  klumo::testing::LocalServerT<httplib::SSLServer> tls{(dir + "/cert.pem").c_str(),
                                                       (dir + "/key.pem").c_str()};
};

// Sends one request and reads its body to the end: the first failure, or
// "", and in `body` what of the body arrived.
std::string exchange(Client& client, const Ctx& ctx, std::unique_ptr<Request> req,
                     std::string& body) {
  // If no response arrives, `body` is left as it was. If reading fails halfway, the part that came
  // is still handed over, which the half-sent body case relies on.
  auto res = client.Do(ctx, std::move(req));
  if (res.err) return res.err.text();
  auto all = readAll(*res.value->body);
  res.value->body->Close();
  body = all.value;
  return all.err ? all.err.text() : "";
}

TEST_F(HostileTest, EachFailsNamingTheRealCause) {
  const std::string cert = dir + "/cert.pem";
  const std::string dead = "127.0.0.1:" + std::to_string(deadPort());
  struct Case {
    std::string name;
    CurlOptions options;
    std::string method, url;
    std::function<void()> before;  // sets the environment for the case
    std::string wantErr;           // "" for success
    std::string wantBody;
  };
  Case cases[] = {
      {"silent after the request",
       {.stallTimeout = 200ms},
       "GET",
       plain.url("/silent"),
       nullptr,
       "Get \"" + plain.url("/silent") + "\": no data received for 200ms",
       ""},
      {"silent halfway through the body",
       {.stallTimeout = 200ms},
       "GET",
       plain.url("/half"),
       nullptr,
       "Get \"" + plain.url("/half") + "\": no data received for 200ms",
       "[{\"a\""},
      {"a slow drip is not a stall",
       {.stallTimeout = 200ms},
       "GET",
       plain.url("/drip"),
       nullptr,
       "",
       "xxxxxxxx"},
      {"https redirected to http",
       {.sslCertFile = cert},
       "POST",
       tls.url("/v1/evons"),
       nullptr,
       "Post \"" + plain.url("/v1/evons") + "\": refused the redirect from \"" +
           tls.url("/v1/evons") + "\": it leaves https for http",
       ""},
      {"same origin: followed with its body",
       {},
       "POST",
       plain.url("/v1/moved"),
       nullptr,
       "",
       "here 1 {\"a\":1}"},
      {"dead proxy",
       {},
       "GET",
       "http://lumo.test/v1/evons",
       [&] { ::setenv("http_proxy", ("http://" + dead).c_str(), 1); },
       "Get \"http://lumo.test/v1/evons\": proxyconnect tcp: dial tcp " + dead +
           ": connect: connection refused",
       ""},
      {"proxy with an unknown name",
       {},
       "GET",
       "http://lumo.test/v1/evons",
       [] { ::setenv("http_proxy", "http://proxy.invalid:3128", 1); },
       "Get \"http://lumo.test/v1/evons\": proxyconnect tcp: dial tcp: lookup proxy.invalid: no "
       "such host",
       ""},
      {"missing SSL_CERT_FILE",
       {.sslCertFile = "/nope.pem"},
       "GET",
       tls.url("/v1/evons"),
       nullptr,
       "Get \"" + tls.url("/v1/evons") +
           "\": tls: cannot read certificate file \"/nope.pem\" (SSL_CERT_FILE): no such file or "
           "directory",
       ""},
      {"missing CURL_CA_BUNDLE",
       {.curlCaBundle = "/nope.pem"},
       "GET",
       tls.url("/v1/evons"),
       nullptr,
       "Get \"" + tls.url("/v1/evons") +
           "\": tls: cannot read certificate file \"/nope.pem\" (CURL_CA_BUNDLE): no such file or "
           "directory",
       ""},
      {"SSL_CERT_FILE wins over CURL_CA_BUNDLE",
       {.sslCertFile = cert, .curlCaBundle = "/nope.pem"},
       "GET",
       tls.url("/v1/evons"),
       nullptr,
       "",
       "[]"},
  };
  // Another host, a scheme-relative Location, another port, another scheme:
  // each refused whatever the status, naming both URLs, nothing sent there.
  const std::string localhost = "http://localhost:" + std::to_string(plain.port);
  const std::string here = "http://127.0.0.1:" + std::to_string(plain.port);
  // `to` indexes away, `next` is the absolute URL the error must name, and `leaves` is the end of
  // its text. The scheme-relative entry takes "http:" from the request it answers; cutting 9
  // characters removes "/v1/evons" and leaves the origin.
  const struct {
    int status;
    size_t to;
    std::string next, leaves;
  } elsewhere[] = {
      {301, 0, away[0], here + " for " + localhost},
      {302, 0, away[0], here + " for " + localhost},
      {303, 0, away[0], here + " for " + localhost},
      {307, 0, away[0], here + " for " + localhost},
      {308, 0, away[0], here + " for " + localhost},
      {307, 1, "http:" + away[1], here + " for " + localhost},
      {307, 2, away[2], here + " for " + away[2].substr(0, away[2].size() - 9)},
      {308, 3, away[3], here + " for https://127.0.0.1:" + std::to_string(plain.port)},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& e : elsewhere) {
    std::string from = plain.url("/away/" + std::to_string(e.status) + "/" + std::to_string(e.to));
    // The error begins with "Post" for 301, 302 and 303 too, where many clients would switch to
    // GET.
    all.push_back({"redirect " + std::to_string(e.status) + " to " + away[e.to],
                   {},
                   "POST",
                   from,
                   nullptr,
                   "Post \"" + e.next + "\": refused the redirect from \"" + from +
                       "\": it leaves " + e.leaves,
                   ""});
  }
  for (auto& c : all) {
    // A proxy set by one case must not reach the next.
    for (const char* v : kProxyVars) ::unsetenv(v);
    if (c.before) c.before();
    // A new client per case brings its own options and no pooled connection from an earlier case.
    Client client(NewCurlTransport(c.options));
    auto req = c.method == "POST" ? std::move(NewRequestWithBytes("POST", c.url, "{\"a\":1}").value)
                                  : std::move(NewRequest(c.method, c.url).value);
    req->header.Set("Authorization", "Kelto AK:MAC");
    std::string body;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(client, Context::Background(), std::move(req), body), c.wantErr) << c.name;
    EXPECT_EQ(body, c.wantBody) << c.name;
    // Half of what the waiting handlers allow, so a client that merely outlasts the server fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << c.name;
  }
  // The path is what gives a leak away: the same-origin case does send its signature to this
  // server, but under /v1/moved and /v1/here.
  std::lock_guard<std::mutex> g(mu);
  // Neither the signature nor the body went out over plain http.
  for (const auto& line : inClear) EXPECT_EQ(line.find("/v1/evons"), std::string::npos) << line;
}

// A stall limit far away does not slow down an interrupt.
TEST_F(HostileTest, CancellingStillEndsAStalledRequestAtOnce) {
  // Neither this limit nor the handler's 10 s can explain an end within 1 s, so only the cancel
  // can.
  Client client(NewCurlTransport({.stallTimeout = 60s}));
  auto ctx = Context::WithCancel(Context::Background());
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    ctx->cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  std::string body;
  EXPECT_EQ(exchange(client, ctx, std::move(NewRequest("GET", plain.url("/silent")).value), body),
            "Get \"" + plain.url("/silent") + "\": context canceled");
  // The thread uses ctx by reference and has to finish before ctx goes away.
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

}  // namespace
}  // namespace klumo::http
