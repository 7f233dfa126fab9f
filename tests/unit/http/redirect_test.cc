/*
 * Sends requests through a client whose transport is wrapped in a recorder, against a local server
 * that answers with redirects. Two records are compared: what the client handed to the transport
 * for each hop, and what arrived at the server after the transport had put its own Authorization
 * on it. Together they show that redirects are followed above the transport, so that a signing
 * transport sees and signs each hop anew. The tests at the end need no server and check URL
 * parsing, reference resolution and header names from tables.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "http/client.h"
#include "unit/http/local_server.h"

namespace klumo::http {
namespace {

// Records each request a transport is asked to send, and forwards it.
class Recorder : public Transport {
 public:
  explicit Recorder(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}
  Result<std::unique_ptr<Response>> RoundTrip(const Ctx& ctx, Request& req) override {
    // Taken before the header is overwritten below, so the line shows the request as the client
    // built it.
    hops.push_back(req.method + " " + req.url.RequestURI() + " auth=" +
                   req.header.Get("Authorization") + " type=" + req.header.Get("Content-Type"));
    // Stands in for a transport that signs. The number is the hop's place in the list, counting
    // from 1; an "auth=" that is not empty on a later hop would mean that the client carried this
    // change over.
    req.header.Set("Authorization", "hop" + std::to_string(hops.size()));
    return inner_->RoundTrip(ctx, req);
  }
  std::vector<std::string> hops;

 private:
  std::shared_ptr<Transport> inner_;
};

class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs on the server's threads, so arrived needs the lock here and in the tests.
    server.server.set_post_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard<std::mutex> g(mu);
      arrived.push_back(r.method + " " + r.target + " [" + r.body + "] " +
                        r.get_header_value("Authorization"));
    });
    // The status to answer with is taken from the path: /old/303 answers 303. The relative
    // Location resolves against the folder /old/, and ".." takes that to the root, giving
    // /new?x=1.
    server.server.Post("/old/(\\d+)", [](const httplib::Request& r, httplib::Response& res) {
      res.status = std::stoi(r.matches[1]);
      res.set_header("Location", "../new?x=1");
    });
    server.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    auto ok = [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    };
    server.server.Get("/new", ok);
    server.server.Post("/new", ok);
    server.start();
  }

  // The client's pooled connections close first: the server would otherwise
  // wait out their keep-alive time when it stops.
  void TearDown() override {
    client = Client(nullptr);
    // The fixture and the client share the recorder, so both have to let go of it before the
    // transport inside, with its connections, is destroyed.
    recorder.reset();
    server.stop();
  }

  std::unique_ptr<Request> post(const std::string& path) {
    auto r = NewRequestWithBytes("POST", server.url(path), "{\"a\":1}");
    r.value->header.Set("Content-Type", "application/json");
    return std::move(r.value);
  }

  std::mutex mu;
  std::vector<std::string> arrived;
  // Declared before client, whose initializer uses it.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(NewCurlTransport());
  Client client{recorder};
  // Last, so that it stops (and its handlers finish) before the rest goes.
  klumo::testing::LocalServer server;
};

TEST_F(RedirectTest, SeeOtherBecomesGetWithoutBodyAndEveryHopPassesTheTransport) {
  for (int code : {301, 302, 303}) {
    // Starting from an empty list makes the numbering begin again at hop1 for each status code.
    recorder->hops.clear();
    {
      std::lock_guard<std::mutex> g(mu);
      arrived.clear();
    }
    auto res = client.Do(Context::Background(), post("/old/" + std::to_string(code)));
    ASSERT_FALSE(res.err) << res.err.text();
    EXPECT_EQ(res.value->statusCode, 200);
    drainAndClose(*res.value->body);
    // The second hop has lost Content-Type together with the body it described, and its
    // Authorization is empty although the transport had written "hop1" on the first.
    EXPECT_EQ(recorder->hops, (std::vector<std::string>{"POST /old/" + std::to_string(code) +
                                                            " auth= type=application/json",
                                                        "GET /new?x=1 auth= type="}))
        << code;
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(arrived,
              (std::vector<std::string>{"POST /old/" + std::to_string(code) + " [{\"a\":1}] hop1",
                                        "GET /new?x=1 [] hop2"}));
  }
}

TEST_F(RedirectTest, TemporaryAndPermanentKeepMethodAndBody) {
  for (int code : {307, 308}) {
    {
      std::lock_guard<std::mutex> g(mu);
      arrived.clear();
    }
    auto res = client.Do(Context::Background(), post("/old/" + std::to_string(code)));
    ASSERT_FALSE(res.err) << res.err.text();
    drainAndClose(*res.value->body);
    std::lock_guard<std::mutex> g(mu);
    // hops is not cleared between rounds here, so the numbers run on: 307 gives hop1 and hop2, 308
    // gives hop3 and hop4, where the size is 4 and the first of the pair is 4 - 1.
    EXPECT_EQ(arrived,
              (std::vector<std::string>{
                  "POST /old/" + std::to_string(code) + " [{\"a\":1}] hop" +
                      std::to_string(recorder->hops.size() - 1),
                  "POST /new?x=1 [{\"a\":1}] hop" + std::to_string(recorder->hops.size())}));
  }
}

TEST_F(RedirectTest, StopsAfterTenHops) {
  auto res =
      client.Do(Context::Background(), std::move(NewRequest("GET", server.url("/loop")).value));
  ASSERT_TRUE(res.err);
  // The URL is the Location as the server wrote it, not the absolute address it resolves to.
  EXPECT_EQ(res.err.text(), "Get \"/loop\": stopped after 10 redirects");
  // The first request and nine followed redirects make ten; the tenth answer's redirect is not
  // sent.
  EXPECT_EQ(recorder->hops.size(), 10u);
}

TEST_F(RedirectTest, ABarePathFailsInTheClientNamingMethodAndUrl) {
  // Building the request succeeds, because a bare path is a valid URL; the missing scheme is
  // noticed when it is to be sent, before the transport is asked.
  auto req = NewRequest("POST", "/v1/evons/app/apply");
  ASSERT_FALSE(req.err) << req.err.text();
  auto res = client.Do(Context::Background(), std::move(req.value));
  ASSERT_TRUE(res.err);
  EXPECT_EQ(res.err.text(), "Post \"/v1/evons/app/apply\": unsupported protocol scheme \"\"");
  EXPECT_TRUE(recorder->hops.empty());
}

TEST(Url, ParseAndResolve) {
  // The scheme is lowered and the fragment dropped. The path is kept twice: once as written, and
  // once decoded, where %2F has become a plain slash and can't be told from a separator. String()
  // therefore builds on the raw form.
  auto u = Url::Parse("HTTP://127.0.0.1:3214/v1/evons/a%2Fb%20c?q=%2F&x#frag");
  ASSERT_FALSE(u.err) << u.err.text();
  EXPECT_EQ(u.value.scheme, "http");
  EXPECT_EQ(u.value.host, "127.0.0.1:3214");
  EXPECT_EQ(u.value.hostname(), "127.0.0.1");
  EXPECT_EQ(u.value.rawPath, "/v1/evons/a%2Fb%20c");
  EXPECT_EQ(u.value.path, "/v1/evons/a/b c");
  EXPECT_EQ(u.value.rawQuery, "q=%2F&x");
  EXPECT_EQ(u.value.String(), "http://127.0.0.1:3214/v1/evons/a%2Fb%20c?q=%2F&x");

  struct Bad {
    const char* url;
    const char* err;
  } bad[] = {
      {"http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"http://h/a\nb", "parse \"http://h/a\\nb\": net/url: invalid control character in URL"},
      {"http://h/a\x7f", "parse \"http://h/a\\x7f\": net/url: invalid control character in URL"},
      {"http://h/a b", "parse \"http://h/a b\": invalid character \" \" in URL"},
      {"http://h$/a", "parse \"http://h$/a\": invalid character \"$\" in host name"},
      {"http://h/ab%2", "parse \"http://h/ab%2\": invalid URL escape \"%2\""},
      {"v1/evons", "parse \"v1/evons\": missing protocol scheme"},
  };
  // Each message quotes the whole input with control characters escaped, then names the part at
  // fault; for a cut-off escape that part is just what is left, "%2".
  for (const auto& b : bad) EXPECT_EQ(Url::Parse(b.url).err.text(), b.err);

  // A bare path parses; it is the client that cannot send it.
  auto path = Url::Parse("/v1/evons/a%2Fb?region=");
  ASSERT_FALSE(path.err) << path.err.text();
  EXPECT_EQ(path.value.scheme, "");
  EXPECT_EQ(path.value.host, "");
  EXPECT_EQ(path.value.path, "/v1/evons/a/b");
  // The encoded slash survives, and so does the "=" with nothing after it.
  EXPECT_EQ(path.value.String(), "/v1/evons/a%2Fb?region=");

  struct Ref {
    const char* ref;
    const char* want;
  } refs[] = {
      {"https://other:1/x", "https://other:1/x"},
      {"//other/y", "http://other/y"},
      {"/abs?q", "http://h/abs?q"},
      {"rel", "http://h/a/rel"},
      {"../up", "http://h/up"},
      {"", "http://h/a/b?k=v"},
      {"?n", "http://h/a/b?n"},
  };
  // The last segment, b, is what a relative path replaces: "rel" gives /a/rel and "../up" gives
  // /up. An empty reference keeps path and query; "?n" keeps the path and swaps the query.
  auto base = Url::Parse("http://h/a/b?k=v").value;
  for (const auto& r : refs) {
    auto got = base.ResolveReference(r.ref);
    ASSERT_FALSE(got.err) << r.ref << ": " << got.err.text();
    EXPECT_EQ(got.value.String(), r.want) << r.ref;
  }
}

TEST(Header, CanonicalNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"content-type", "Content-Type"}, {"X-KELTO-date", "X-Kelto-Date"},
      {"x-reqid", "X-Reqid"},           {"www-authenticate", "Www-Authenticate"},
      {"bad name", "bad name"},         {"", ""},
  };
  // A name with a space is no token and comes back unchanged, as does the empty name.
  for (const auto& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
  Header h;
  h.Add("x-log", "1");
  h.Add("X-Log", "2");
  EXPECT_EQ(h.Values("X-LOG"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(h.Get("x-log"), "1");
}

}  // namespace
}  // namespace klumo::http
