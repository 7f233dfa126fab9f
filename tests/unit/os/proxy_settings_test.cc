// The system's proxy settings: which proxy a scheme gets, and which hosts
// the bypass list reaches directly.
#include <gtest/gtest.h>

#include "os/net.h"

namespace klumo::os {
namespace {

TEST(ProxySettings, TheSchemesEntryElseTheGenericOneAndTheBypassList) {
  struct Case {
    std::string scheme, proxies, bypass;
    ProxySetting want;
  };
  const Case cases[] = {
      {"https", "proxy:8080", "", {"proxy:8080", {}}},
      {"http", "http=h1:80;https=h2:443", "", {"h1:80", {}}},
      {"https", "http=h1:80;https=h2:443", "", {"h2:443", {}}},
      {"https", "http=h1:80 generic:3128", "", {"generic:3128", {}}},
      {"https", "http=h1:80", "*.corp", {"", {}}},  // none for https: no bypass either
      {"http",
       "p:1",
       "<local>;*.corp; 10.*,example.com",
       {"p:1", {"<local>", "*.corp", "10.*", "example.com"}}},
      {"http", "", "<local>", {"", {}}},
      // A proxy named without a port is on port 80.
      {"http", "proxy", "", {"proxy:80", {}}},
      {"http", "http=http://proxy https=p:443", "", {"http://proxy:80", {}}},
      {"https", "[fd00::1]", "", {"[fd00::1]:80", {}}},
      {"https", "[fd00::1]:3128", "", {"[fd00::1]:3128", {}}},
      {"https", "socks5://proxy", "", {"socks5://proxy", {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxyFromSettings(c.scheme, c.proxies, c.bypass), c.want)
        << c.scheme << " " << c.proxies;
  }
}

TEST(ProxySettings, TheBypassListsWildcardsBareNamesAndLocalNames) {
  struct Case {
    std::string bypass, host;
    bool direct;
  };
  const Case cases[] = {
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"192.168.*.7", "192.168.40.7", true},
      {"192.168.*.7", "192.168.40.8", false},
      {"*.corp", "build.eu.corp", true},
      {"*.corp", "corp", false},
      {"*.corp", "notcorp", false},
      {"*corp", "notcorp", true},
      {"example.com", "example.com", true},
      {"example.com", "api.example.com", false},  // a bare name is that host alone
      {"Klumo.Example", "klumo.EXAMPLE", true},
      {"*", "anything.at.all", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"<local>", "intranet", true},
      {"<local>", "intranet.corp", false},
      {"x.corp;<local> *.invalid", "klumo.invalid", true},
      {"x.corp,<local>", "klumo.invalid", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bypassesProxy(proxyFromSettings("http", "p:1", c.bypass), c.host), c.direct)
        << c.bypass << " " << c.host;
  }
}

}  // namespace
}  // namespace klumo::os
