#include "rpc/client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>

#include "auth/keltomac.h"
#include "auth/seekable.h"
#include "base/base64.h"
#include "rpc/http_error.h"
#include "unit/http/local_server.h"
#include "xlog/xlog.h"

namespace klumo::rpc {
namespace {

struct Seen {
  std::string method, target, body;
  httplib::Headers headers;
  std::string header(const std::string& k) const {
    auto it = headers.find(k);
    return it == headers.end() ? "<none>" : it->second;
  }
};

class RpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server.set_post_routing_handler([this](const httplib::Request& r, httplib::Response&) {
      std::lock_guard<std::mutex> g(mu);
      seen.push_back({r.method, r.target, r.body, r.headers});
    });
  }
  // The client's pooled connections close first: the server would otherwise
  // wait out their keep-alive time when it stops.
  void TearDown() override {
    client = Client(nullptr);
    server.stop();
  }
  std::vector<Seen> arrived() {
    std::lock_guard<std::mutex> g(mu);
    return seen;
  }
  Ctx ctxWith(std::shared_ptr<xlog::Logger> l) {
    return xlog::NewContext(Context::Background(), std::move(l));
  }

  std::mutex mu;
  std::vector<Seen> seen;
  Client client{std::make_shared<auth::Transport>(auth::Mac{"AK", "SK"}, http::NewCurlTransport())};
  // Last, so that it stops (and its handlers finish) before the rest goes.
  klumo::testing::LocalServer server;
};

TEST_F(RpcTest, StatusesAndErrorBodies) {
  struct Case {
    int status;
    std::string type, body;
    bool reqid;
    std::string err, desc, error;  // ErrorInfo's Err, Desc and Error()
  } cases[] = {
      {204, "", "", true, "", "", "No Content"},
      {201, "application/json", "{}", false, "", "", "Created"},
      {404, "application/json; charset=utf-8",
       R"({"error":"NotFound","desc":"Resource is not found."})", true, "NotFound",
       "Resource is not found.", "NotFound"},
      {400, "application/json", R"({"error":"InvalidArgs"})", false, "InvalidArgs", "",
       "InvalidArgs"},
      {400, "application/json", R"({"error":400,"desc":"x"})", false, R"({"error":400,"desc":"x"})",
       "", R"({"error":400,"desc":"x"})"},
      {400, "application/json", "not json", false, "not json", "", "not json"},
      {502, "text/html", "<html>bad gateway</html>", false, "", "", "Bad Gateway"},
      {500, "application/json", "", false, "", "", "Internal Server Error"},
      {599, "text/plain", "", false, "", "", ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string path = "/v1/case" + std::to_string(i++);
    server.server.Get(path, [c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.reqid) res.set_header("X-Reqid", "SRV-REQ");
      if (!c.type.empty()) res.set_content(c.body, c.type);
    });
  }
  server.start();
  i = 0;
  for (const auto& c : cases) {
    bool decoded = false;
    Decoder d = [&](std::string_view) {
      decoded = true;
      return Error();
    };
    Error err = client.Call(nullptr, &d, "GET", server.url("/v1/case" + std::to_string(i++)));
    const auto* info = err.as<ErrorInfo>();
    ASSERT_NE(info, nullptr) << c.status << ": " << err.text();
    EXPECT_EQ(info->Code, c.status);
    EXPECT_EQ(info->Err, c.err) << c.status;
    EXPECT_EQ(info->Desc, c.desc) << c.status;
    EXPECT_EQ(info->Error(), c.error) << c.status;
    EXPECT_EQ(info->Reqid, c.reqid ? "SRV-REQ" : "") << c.status;
    // Only a 2xx body is ever decoded as a result.
    EXPECT_EQ(decoded, c.status == 201) << c.status;
  }
}

TEST_F(RpcTest, OkWithEmptyBodyLeavesResultAloneAndBodiesAreDecoded) {
  server.server.Get("/v1/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/json");
  });
  server.server.Get("/v1/list", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"([{"name":"a"}])", "application/json");
  });
  server.start();
  std::string got = "untouched";
  Decoder d = [&](std::string_view body) {
    got = body;
    return Error();
  };
  EXPECT_FALSE(client.Call(nullptr, &d, "GET", server.url("/v1/empty")));
  EXPECT_EQ(got, "untouched");
  EXPECT_FALSE(client.Call(nullptr, &d, "GET", server.url("/v1/list")));
  EXPECT_EQ(got, R"([{"name":"a"}])");
  // The decoder's own failure is the call's.
  Decoder bad = [](std::string_view) { return newError("json: wrong type"); };
  EXPECT_EQ(client.Call(nullptr, &bad, "GET", server.url("/v1/list")).text(), "json: wrong type");
}

TEST_F(RpcTest, StampsRequestIdUserAgentAndBodiesByMethod) {
  auto ok = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Log", "srv1");
    res.status = 200;
  };
  server.server.Get("/v1/x", ok);  // also answers HEAD
  server.server.Delete("/v1/x", ok);
  server.server.Post("/v1/x", ok);
  server.server.Put("/v1/x", ok);
  server.start();
  auto logger = std::make_shared<xlog::Logger>("REQID-16-CHARS-X");
  auto ctx = ctxWith(logger);
  for (const char* m : {"GET", "DELETE", "POST", "HEAD"}) {
    EXPECT_FALSE(client.Call(ctx, nullptr, m, server.url("/v1/x"))) << m;
  }
  EXPECT_FALSE(client.CallWithJson(ctx, nullptr, "PUT", server.url("/v1/x"), R"({"a":"<b>"})"));
  auto s = arrived();
  ASSERT_EQ(s.size(), 5u);
  for (const auto& r : s) {
    EXPECT_EQ(r.header("X-Reqid"), "REQID-16-CHARS-X");
    EXPECT_EQ(r.header("User-Agent"), UserAgent);
    EXPECT_EQ(r.header("Authorization").rfind("Kelto AK:", 0), 0u);
  }
  EXPECT_EQ(s[0].header("Content-Type"), "<none>");
  EXPECT_EQ(s[1].header("Content-Type"), "<none>");
  EXPECT_EQ(s[1].header("Content-Length"), "<none>");
  EXPECT_EQ(s[2].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(s[2].header("Content-Length"), "0");
  EXPECT_EQ(s[3].method, "HEAD");
  EXPECT_EQ(s[3].header("Content-Type"), "<none>");
  EXPECT_EQ(s[3].header("Content-Length"), "<none>");
  EXPECT_EQ(s[4].header("Content-Type"), "application/json");
  EXPECT_EQ(s[4].body, R"({"a":"<b>"})");
  EXPECT_EQ(logger->Xget(), std::vector<std::string>(5, "srv1"));
}

TEST_F(RpcTest, CancelledBeforeSendsNothingAndDuringEndsTheExchange) {
  std::promise<void> release;
  auto released = release.get_future().share();
  // The handler holds its own copy of the future: it may still be waking up
  // when the test is over.
  server.server.Get("/v1/slow", [released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(std::chrono::seconds(5));
    res.status = 200;
  });
  server.start();
  auto before = Context::WithCancel(Context::Background());
  before->cancel();
  EXPECT_EQ(client.Call(before, nullptr, "GET", server.url("/v1/slow")).text(), "context canceled");
  EXPECT_TRUE(arrived().empty());

  auto during = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(30));
  Error err = client.Call(during, nullptr, "GET", server.url("/v1/slow"));
  EXPECT_EQ(err.text(), "context deadline exceeded");
  EXPECT_TRUE(err.is<ContextError>());
  release.set_value();
}

TEST_F(RpcTest, RedirectIsSignedAgainForTheNewPath) {
  server.server.Get("/v1/old", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/v1/new?k=v");
  });
  server.server.Get("/v1/new",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  server.start();
  ASSERT_FALSE(client.Call(nullptr, nullptr, "GET", server.url("/v1/old")));
  auto s = arrived();
  ASSERT_EQ(s.size(), 2u);
  auto expect = [&](const std::string& line) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::string text = line + "\nHost: 127.0.0.1:" + std::to_string(server.port) + "\n\n";
    HMAC(EVP_sha1(), "SK", 2, reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac,
         &len);
    return "Kelto AK:" + base64UrlEncode(std::string(reinterpret_cast<char*>(mac), len));
  };
  EXPECT_EQ(s[0].header("Authorization"), expect("GET /v1/old"));
  EXPECT_EQ(s[1].target, "/v1/new?k=v");
  EXPECT_EQ(s[1].header("Authorization"), expect("GET /v1/new?k=v"));
}

TEST_F(RpcTest, RequestsThatCannotBeBuiltOrSentNameTheirCause) {
  EXPECT_EQ(client.Call(nullptr, nullptr, "GET", "http://h/%zz").text(),
            R"(parse "http://h/%zz": invalid URL escape "%zz")");
  server.start();
  std::string big(static_cast<size_t>(auth::MaxBodyLength) + 1, 'x');
  EXPECT_EQ(client.CallWithJson(nullptr, nullptr, "POST", server.url("/v1/evons"), big).text(),
            "Post \"" + server.url("/v1/evons") + "\": too large body");
  EXPECT_TRUE(arrived().empty());
}

// A body that never ends, as a broken or hostile controller may send.
class Endless : public http::Body {
 public:
  Endless(size_t* served, bool* closed) : served_(served), closed_(closed) {}
  Result<size_t> Read(char* buf, size_t n) override {
    std::fill(buf, buf + n, '[');
    *served_ += n;
    return n;
  }
  void Close() override { *closed_ = true; }

 private:
  size_t* served_;
  bool* closed_;
};

TEST(CallRet, EndlessBodiesFailInsteadOfExhaustingMemory) {
  for (int status : {200, 500}) {
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = status;
    resp->header.Set("Content-Type", "application/json");
    size_t served = 0;
    bool closed = false;
    resp->body = std::make_unique<Endless>(&served, &closed);
    Client client;
    Decoder d = [](std::string_view) { return Error(); };
    Error err = client.CallRet(nullptr, &d, std::move(resp));
    std::string limit = "http: body larger than " + std::to_string(MaxResponseBody) + " bytes";
    if (status == 200) {
      EXPECT_EQ(err.text(), limit);
    } else {
      ASSERT_NE(err.as<ErrorInfo>(), nullptr);
      EXPECT_EQ(err.as<ErrorInfo>()->Err, limit);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(served, MaxResponseBody + (1u << 20));
  }
}

// A body served in pieces, failing with "unexpected EOF" after `failAt`
// bytes when that is short of its end.
class Pieces : public http::Body {
 public:
  Pieces(std::string bytes, size_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (off_ >= failAt_ && off_ < bytes_.size()) return newError("unexpected EOF");
    size_t k = std::min({n, size_t{64 * 1024}, bytes_.size() - off_, failAt_ - off_});
    std::memcpy(buf, bytes_.data() + off_, k);
    off_ += k;
    return k;
  }

 private:
  std::string bytes_;
  size_t failAt_;
  size_t off_ = 0;
};

// A 200 answer with `bytes` as its body, announcing `length`.
std::unique_ptr<http::Response> answer(const std::string& bytes, int64_t length,
                                       size_t failAt = SIZE_MAX) {
  auto resp = std::make_unique<http::Response>();
  resp->statusCode = 200;
  resp->contentLength = length;
  resp->body = std::make_unique<Pieces>(bytes, failAt);
  return resp;
}

// A large answer is read piece by piece as it arrives, whatever its length;
// what the reader leaves is read after it. A failed transfer is the result
// even when the part that came could be read, and so is a body over the
// answer's own limit, whatever the general limit.
TEST(CallRet, LargeAnswersAreReadAsTheyArrive) {
  const size_t big = (size_t{1} << 20) + 12345;
  std::string bytes;
  for (size_t i = 0; bytes.size() < big; ++i) bytes += std::to_string(i) + ",";
  bytes.resize(big);
  struct Case {
    const char* name;
    std::string body;
    int64_t length;
    size_t failAt;
    size_t limit;
    size_t reads;  // how much of the body the reader takes
    std::string err;
  };
  const std::string tooLarge = "http: body larger than " + std::to_string(big - 1) + " bytes";
  const std::vector<Case> cases = {
      {"large", bytes, static_cast<int64_t>(big), SIZE_MAX, big, SIZE_MAX, ""},
      {"length unknown", bytes, -1, SIZE_MAX, big, SIZE_MAX, ""},
      {"small", "[1]", 3, SIZE_MAX, big, SIZE_MAX, ""},
      {"transfer fails", bytes, static_cast<int64_t>(big), 300000, big, SIZE_MAX, "unexpected EOF"},
      {"transfer fails after the reader stopped", bytes, static_cast<int64_t>(big), 300000, big,
       1000, "unexpected EOF"},
      {"transfer of unknown length fails", bytes, -1, 300000, big, SIZE_MAX, "unexpected EOF"},
      {"announced over the limit", bytes, static_cast<int64_t>(big), SIZE_MAX, big - 1, SIZE_MAX,
       tooLarge},
      {"over the limit, length unknown", bytes, -1, SIZE_MAX, big - 1, SIZE_MAX, tooLarge},
      {"over the limit after the reader stopped", bytes, -1, SIZE_MAX, big - 1, 1000, tooLarge},
      {"at a small limit, length unknown", bytes.substr(0, 100), -1, SIZE_MAX, 100, SIZE_MAX, ""},
      {"over a small limit, length unknown", bytes.substr(0, 100), -1, SIZE_MAX, 99, SIZE_MAX,
       "http: body larger than 99 bytes"},
  };
  for (const Case& c : cases) {
    std::string arrived;
    int64_t announced = 0;
    LargeAnswer large;
    large.limit = c.limit;
    large.read = [&](http::Body& body, int64_t length) {
      announced = length;
      char buf[10000];
      while (arrived.size() < c.reads) {
        auto r = body.Read(buf, std::min(sizeof buf, c.reads - arrived.size()));
        if (r.err) return r.err;
        if (r.value == 0) break;
        arrived.append(buf, r.value);
      }
      return Error();
    };
    Client client;
    Error err = client.CallRet(nullptr, nullptr, answer(c.body, c.length, c.failAt), &large);
    EXPECT_EQ(err.text(), c.err) << c.name;
    if (!c.err.empty()) continue;
    EXPECT_EQ(announced, c.length) << c.name;
    EXPECT_TRUE(arrived == c.body.substr(0, c.reads))
        << c.name << ": " << arrived.size() << " bytes";
  }
  // The reader's own failure is the result of a transfer that went well.
  LargeAnswer refuse;
  refuse.limit = big;
  refuse.read = [](http::Body&, int64_t length) {
    return newError("refused " + std::to_string(length) + " bytes");
  };
  Client client;
  EXPECT_EQ(
      client.CallRet(nullptr, nullptr, answer(bytes, static_cast<int64_t>(big)), &refuse).text(),
      "refused " + std::to_string(big) + " bytes");
}

TEST(ErrorInfo, DetailJsonAndConversion) {
  ErrorInfo e;
  e.Err = "";
  e.Desc = "d<";
  e.Code = 502;
  EXPECT_EQ(e.ErrorDetail(),
            R"({"error":"","desc":"d\u003c","reqid":"","details":null,"code":502})");
  e.Details = std::vector<std::string>{"a", "b"};
  e.Reqid = "R";
  EXPECT_EQ(e.ErrorDetail(),
            R"({"error":"","desc":"d\u003c","reqid":"R","details":["a","b"],"code":502})");

  Error converted = toHTTPError(Error(std::make_shared<ErrorInfo>(e)));
  const auto* h = converted.as<HTTPError>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Code(), 502);
  EXPECT_EQ(h->Err(), "Bad Gateway");
  EXPECT_EQ(h->Desc(), "d<");
  EXPECT_FALSE(h->HasExtra());

  ErrorInfo nf;
  nf.Err = "NotFound";
  nf.Desc = "Resource is not found.";
  nf.Code = 404;
  EXPECT_TRUE(toHTTPError(Error(std::make_shared<ErrorInfo>(nf))).as<HTTPError>()->IsNotFound());
  Error other = newError("dial tcp: boom");
  EXPECT_EQ(toHTTPError(other).impl(), other.impl());
}

}  // namespace
}  // namespace klumo::rpc
