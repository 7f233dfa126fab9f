// The system's proxy settings in libcurl's terms.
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
      {"https", "proxy:8080", "", {"proxy:8080", ""}},
      {"http", "http=h1:80;https=h2:443", "", {"h1:80", ""}},
      {"https", "http=h1:80;https=h2:443", "", {"h2:443", ""}},
      {"https", "http=h1:80 generic:3128", "", {"generic:3128", ""}},
      {"https", "http=h1:80", "*.corp", {"", ""}},  // none for https: no bypass either
      {"http",
       "p:1",
       "<local>;*.corp; 10.*,example.com",
       {"p:1", "localhost,.corp,10.*,example.com"}},
      {"http", "p:1", "*", {"p:1", "*"}},
      {"http", "", "<local>", {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxyFromSettings(c.scheme, c.proxies, c.bypass), c.want)
        << c.scheme << " " << c.proxies;
  }
}

}  // namespace
}  // namespace klumo::os
