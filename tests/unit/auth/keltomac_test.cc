#include "auth/keltomac.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "auth/seekable.h"

namespace klumo::auth {
namespace {

const std::string kSecret = "s3cr3t-key";

// The MAC, computed here from the literal string with OpenSSL's one-shot
// HMAC, not through the code under test.
std::string hmacSha1(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string urlBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

struct Case {
  std::string name;
  std::string method, url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int64_t length;
  bool withBody;
  std::string want;  // the string to sign
};

std::unique_ptr<http::Request> build(const Case& c) {
  auto r =
      http::NewRequest(c.method, c.url, c.withBody ? http::stringBody(c.body) : nullptr, c.length);
  EXPECT_FALSE(r.err) << r.err.text();
  for (const auto& [k, v] : c.headers) r.value->header.Add(k, v);
  return std::move(r.value);
}

TEST(SignRequest, MacOverTheExactStringToSign) {
  const std::string json = R"({"name":"app1","desc":"<&>"})";
  Case cases[] = {
      {"get with query",
       "GET",
       "http://h.example:3214/v1/evons?b=1&a=%2F",
       {{"X-Reqid", "r"}},
       "",
       0,
       false,
       "GET /v1/evons?b=1&a=%2F\nHost: h.example:3214\n\n"},
      {"get without query",
       "GET",
       "https://h.example/v1/evons",
       {},
       "",
       0,
       false,
       "GET /v1/evons\nHost: h.example\n\n"},
      {"empty query adds nothing", "GET", "http://h/v1?", {}, "", 0, false, "GET /v1\nHost: h\n\n"},
      {"path is decoded",
       "DELETE",
       "http://h/v1/evons/a%2Fb%20c",
       {},
       "",
       0,
       false,
       "DELETE /v1/evons/a/b c\nHost: h\n\n"},
      {"json body",
       "POST",
       "http://h/v1/evons",
       {{"Content-Type", "application/json"}},
       json,
       static_cast<int64_t>(json.size()),
       true,
       "POST /v1/evons\nHost: h\nContent-Type: application/json\n\n" + json},
      {"empty form",
       "POST",
       "http://h/v1/evons/a/start",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "",
       0,
       false,
       "POST /v1/evons/a/start\nHost: h\nContent-Type: application/x-www-form-urlencoded\n\n"},
      {"octet stream body is not signed",
       "PUT",
       "http://h/blob",
       {{"Content-Type", "application/octet-stream"}},
       "raw",
       3,
       true,
       "PUT /blob\nHost: h\nContent-Type: application/octet-stream\n\n"},
      {"octet stream with parameters is",
       "PUT",
       "http://h/blob",
       {{"Content-Type", "application/octet-stream; x=1"}},
       "raw",
       3,
       true,
       "PUT /blob\nHost: h\nContent-Type: application/octet-stream; x=1\n\nraw"},
      {"body without type", "POST", "http://h/p", {}, "raw", 3, true, "POST /p\nHost: h\n\n"},
      {"undeclared length is signed",
       "POST",
       "http://h/p",
       {{"Content-Type", "text/plain"}},
       "abc",
       -1,
       true,
       "POST /p\nHost: h\nContent-Type: text/plain\n\nabc"},
      {"maker headers sorted, others not signed",
       "GET",
       "http://h/p",
       {{"X-Kelto-B", "2"},
        {"x-kelto-a", "1"},
        {"X-Kelto-", "bare"},
        {"X-Kelto-E", ""},
        {"User-Agent", "u"},
        {"X-Reqid", "r"},
        {"X-Keltox", "no"}},
       "",
       0,
       false,
       "GET /p\nHost: h\nX-Kelto-A: 1\nX-Kelto-B: 2\nX-Kelto-E: \n\n"},
      {"first value only",
       "GET",
       "http://h/p",
       {{"X-Kelto-Date", "one"}, {"X-Kelto-Date", "two"}},
       "",
       0,
       false,
       "GET /p\nHost: h\nX-Kelto-Date: one\n\n"},
  };
  for (const auto& c : cases) {
    auto req = build(c);
    auto mac = SignRequest(kSecret, *req);
    ASSERT_FALSE(mac.err) << c.name << ": " << mac.err.text();
    EXPECT_EQ(urlBase64(mac.value), urlBase64(hmacSha1(kSecret, c.want))) << c.name;
    // Whatever was read for the MAC is still there to send.
    if (c.withBody) {
      EXPECT_EQ(http::readAll(*req->body).value, c.body) << c.name;
    }
  }
}

TEST(MacOf, AnyKeyLengthAndKeysTakingTurns) {
  SignedParts parts;
  parts.method = "GET";
  parts.path = "/v1/evons";
  parts.host = "h";
  const std::string want = "GET /v1/evons\nHost: h\n\n";
  // Keys up to a block long are padded, longer ones hashed first; switching
  // keys must not leave the previous key's state behind.
  for (int round = 0; round < 2; ++round) {
    for (size_t len : {0, 1, 20, 63, 64, 65, 200}) {
      std::string key(len, static_cast<char>('a' + len % 26));
      EXPECT_EQ(urlBase64(macOf(key, parts)), urlBase64(hmacSha1(key, want))) << len;
    }
  }
}

// An inner transport that only records what it was handed.
class Capture : public http::Transport {
 public:
  Result<std::unique_ptr<http::Response>> RoundTrip(const Ctx&, http::Request& req) override {
    ++calls;
    authorization = req.header.Values("Authorization");
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = 200;
    resp->body = std::make_unique<auth::Reader>("");
    return resp;
  }
  int calls = 0;
  std::vector<std::string> authorization;
};

TEST(SigningTransport, ReplacesAuthorizationWithTheKeltoValue) {
  auto inner = std::make_shared<Capture>();
  Transport t({"AK1", kSecret}, inner);
  EXPECT_EQ(t.NestedObject(), inner);
  auto req = http::NewRequest("GET", "http://h/v1/regions").value;
  req->header.Set("Authorization", "Bearer caller");
  auto res = t.RoundTrip(Context::Background(), *req);
  ASSERT_FALSE(res.err) << res.err.text();
  ASSERT_EQ(inner->authorization.size(), 1u);
  const std::string& v = inner->authorization[0];
  std::string mac = urlBase64(hmacSha1(kSecret, "GET /v1/regions\nHost: h\n\n"));
  EXPECT_EQ(v, "Kelto AK1:" + mac);
  ASSERT_EQ(mac.size(), 28u);
  EXPECT_EQ(mac.back(), '=');
  EXPECT_EQ(v.find_first_of("+/"), std::string::npos);
}

TEST(SigningTransport, BodyFailuresStopTheRequestBeforeItIsSent) {
  auto inner = std::make_shared<Capture>();
  Transport t({"AK1", kSecret}, inner);
  struct Bad {
    std::string body;
    int64_t length;
    std::string err;
  } bad[] = {
      {std::string(static_cast<size_t>(auth::MaxBodyLength) + 1, 'x'), auth::MaxBodyLength + 1,
       "too large body"},
      {std::string(static_cast<size_t>(auth::MaxBodyLength) + 1, 'x'), -1, "too large body"},
      {"abc", 5, "unexpected EOF"},
  };
  for (const auto& b : bad) {
    auto req =
        http::NewRequest("POST", "http://h/v1/evons", http::stringBody(b.body), b.length).value;
    req->header.Set("Content-Type", "application/json");
    auto res = t.RoundTrip(Context::Background(), *req);
    ASSERT_TRUE(res.err);
    EXPECT_EQ(res.err.text(), b.err);
  }
  EXPECT_EQ(inner->calls, 0);

  // Exactly the limit is still signed and sent.
  std::string max(static_cast<size_t>(auth::MaxBodyLength), 'y');
  auto req =
      http::NewRequest("POST", "http://h/v1/evons", http::stringBody(max), auth::MaxBodyLength)
          .value;
  req->header.Set("Content-Type", "application/json");
  ASSERT_FALSE(t.RoundTrip(Context::Background(), *req).err);
  EXPECT_EQ(inner->calls, 1);
}

}  // namespace
}  // namespace klumo::auth
