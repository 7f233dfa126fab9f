// Certificate checks against a server whose certificate is made here, with
// the openssl tool, for this run only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "http/client.h"
#include "unit/http/local_server.h"
#include "unit/http/throwaway_cert.h"

namespace klumo::http {
namespace {

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = klumo::testing::makeThrowawayCert();
    ASSERT_FALSE(dir.empty());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  // The status of one GET, or the error; the client and its connections are
  // gone before the server stops.
  Result<int> get(const CurlOptions& options) {
    klumo::testing::LocalServerT<httplib::SSLServer> server((dir + "/cert.pem").c_str(),
                                                            (dir + "/key.pem").c_str());
    server.server.Get("/v1/evons", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[]", "application/json");
    });
    server.start();
    Client client(NewCurlTransport(options));
    auto res = client.Do(Context::Background(),
                         std::move(NewRequest("GET", server.url("/v1/evons")).value));
    if (res.err) return res.err;
    body = readAll(*res.value->body).value;
    res.value->body->Close();
    return res.value->statusCode;
  }

  static inline std::string dir;
  std::string body;
};

TEST_F(TlsTest, TrustedThroughSslCertFile) {
  auto res = get({.sslCertFile = dir + "/cert.pem"});
  ASSERT_FALSE(res.err) << res.err.text();
  EXPECT_EQ(res.value, 200);
  EXPECT_EQ(body, "[]");
}

TEST_F(TlsTest, TrustedThroughCurlCaBundle) {
  auto res = get({.curlCaBundle = dir + "/cert.pem"});
  ASSERT_FALSE(res.err) << res.err.text();
}

// The process environment is not the transport's: only its options count.
TEST_F(TlsTest, UntrustedCertificateFails) {
  setenv("SSL_CERT_FILE", (dir + "/cert.pem").c_str(), 1);
  auto res = get({});
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(res.err);
  EXPECT_NE(res.err.text().find("\": tls: failed to verify certificate: "), std::string::npos)
      << res.err.text();
  EXPECT_EQ(res.err.text().rfind("Get \"https://127.0.0.1:", 0), 0u) << res.err.text();
}

}  // namespace
}  // namespace klumo::http
