#include "docker/engine_host.h"

#include <gtest/gtest.h>

#include "docker/engine_query.h"

namespace klumo::docker {
namespace {

TEST(EngineHost, Addresses) {
  struct Case {
    const char* in;
    const char* proto;
    const char* addr;
    const char* basePath;
  } cases[] = {
      {"unix:///var/run/docker.sock", "unix", "/var/run/docker.sock", ""},
      {"tcp://127.0.0.1:2375", "tcp", "127.0.0.1:2375", ""},
      {"tcp://127.0.0.1:2375/", "tcp", "127.0.0.1:2375", ""},
      {"tcp://engine.example:2375/prefix/", "tcp", "engine.example:2375", "/prefix"},
      {"tcp://[::1]:2375", "tcp", "[::1]:2375", ""},
      {"npipe:////./pipe/docker_engine", "npipe", "//./pipe/docker_engine", ""},
  };
  for (const Case& c : cases) {
    auto h = parseEngineHost(c.in);
    ASSERT_FALSE(h.err) << c.in << ": " << h.err.text();
    EXPECT_EQ(h.value.text, c.in);
    EXPECT_EQ(h.value.proto, c.proto) << c.in;
    EXPECT_EQ(h.value.addr, c.addr) << c.in;
    EXPECT_EQ(h.value.basePath, c.basePath) << c.in;
  }
}

TEST(EngineHost, Refusals) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"localhost:2375", "unable to parse docker host `localhost:2375`"},
      {"", "unable to parse docker host ``"},
      {"tcp://localhost:ab", "parse \"tcp://localhost:ab\": invalid port \":ab\" after host"},
      {"tcp://local host:1",
       "parse \"tcp://local host:1\": invalid character in host name or path"},
      {"tcp://", "parse \"tcp://\": missing host"},
      {"http://localhost:2375", "unsupported protocol scheme \"http\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseEngineHost(c.in).err.text(), c.error) << c.in;
  }
}

TEST(EngineQuery, EncodesSortedKeysAndEscapesValues) {
  EXPECT_EQ(encodeQuery({{"tag", "1.0"}, {"repo", "127.0.0.1:5000/u1/app"}}),
            "repo=127.0.0.1%3A5000%2Fu1%2Fapp&tag=1.0");
  EXPECT_EQ(encodeQuery({{"tag", ""}}), "tag=");
  EXPECT_EQ(encodeQuery({{"filter", "a b&c=d?#%~_-."}}), "filter=a+b%26c%3Dd%3F%23%25~_-.");
  EXPECT_EQ(escapePath("/v1.20/images/127.0.0.1:5000/u1/app/push"),
            "/v1.20/images/127.0.0.1:5000/u1/app/push");
  EXPECT_EQ(escapePath("/images/a?b#c d%"), "/images/a%3Fb%23c%20d%25");
}

}  // namespace
}  // namespace klumo::docker
