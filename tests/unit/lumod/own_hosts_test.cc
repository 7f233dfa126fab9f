// The Host check: a request is answered only when its Host names this lumod,
// and a refused one gets its 421 before the signature is looked at.
#include "lumod/server/own_hosts.h"

#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

Incoming withHosts(std::vector<std::string> hosts) {
  Incoming in;
  in.method = "GET";
  in.target = "/v1/evons";
  for (auto& h : hosts) in.headers.emplace_back("Host", std::move(h));
  return in;
}

TEST(OwnHosts, OwnNamesPassOthersAre421) {
  OwnHosts loopback({"127.0.0.1", 3214, false, true, false}, {"lumo.lan", "Proxy.Example:443"});
  OwnHosts everywhereTls({"0.0.0.0", 443, true, false, true}, {"lumo.example.com"});
  OwnHosts lanOnly({"10.1.2.3", 3214, true, false, false}, {});
  OwnHosts v6({"[::1]", 3214, false, true, false}, {});
  struct Case {
    const OwnHosts& own;
    std::string host;
    bool owned;
  } cases[] = {
      {loopback, "127.0.0.1:3214", true},
      {loopback, "localhost:3214", true},
      {loopback, "LocalHost:3214", true},
      {loopback, "[::1]:3214", true},
      {loopback, "lumo.lan:3214", true},  // a named host at the bound port
      {loopback, "proxy.example:443", true},
      {loopback, "127.0.0.1:3215", false},  // another lumod on the same machine
      {loopback, "127.0.0.1", false},       // port 80, as plain HTTP has it
      {loopback, "lumo.lan", false},
      {loopback, "proxy.example", false},
      {loopback, "evil.example:3214", false},
      {loopback, "127.0.0.1:3214x", false},
      {loopback, "127.0.0.1:+3214", false},
      {loopback, "127.0.0.1:03214", true},  // the same number
      {loopback, "127.0.0.1:", false},
      {loopback, "", false},
      {loopback, "[::1", false},
      {everywhereTls, "lumo.example.com", true},  // https's own port
      {everywhereTls, "lumo.example.com:443", true},
      {everywhereTls, "localhost", true},  // a wildcard listens on loopback too
      {everywhereTls, "0.0.0.0:443", false},
      {everywhereTls, "lumo.example.com:80", false},
      {lanOnly, "10.1.2.3:3214", true},
      {lanOnly, "localhost:3214", false},  // not listening there
      {v6, "[::1]:3214", true},
      {v6, "[0:0:0:0:0:0:0:1]:3214", false},  // names are compared as written
  };
  for (const auto& c : cases) EXPECT_EQ(c.own.owns(c.host), c.owned) << c.host;
}

TEST(OwnHosts, TheRefusalSaysWhy) {
  OwnHosts own({"127.0.0.1", 3214, false, true, false}, {});
  struct Case {
    std::vector<std::string> hosts;
    std::string body;  // empty: not refused
  } cases[] = {
      {{"127.0.0.1:3214"}, ""},
      {{},
       R"({"error":"MisdirectedRequest","desc":"The request names no Host; this controller )"
       R"(answers only requests sent to one of its own addresses."})"},
      {{"evil.example:3214"},
       R"({"error":"MisdirectedRequest","desc":"This controller does not serve the host the )"
       R"(request names; send it to one of the controller's own addresses."})"},
      {{"127.0.0.1:3214", "evil.example"},
       R"({"error":"MisdirectedRequest","desc":"The request names more than one Host."})"},
  };
  for (const auto& c : cases) {
    auto refused = own.refusal(withHosts(c.hosts));
    ASSERT_EQ(refused.has_value(), !c.body.empty()) << ::testing::PrintToString(c.hosts);
    if (!refused) continue;
    EXPECT_EQ(refused->status, 421);
    EXPECT_EQ(refused->body, c.body);
  }
}

class HostCheck : public LumodFixture {};

// The fixture signs for 127.0.0.1:3214. A request signed for another host
// (and replayed here) is refused whatever its signature; one for this
// lumod goes on to the signature check as before.
TEST_F(HostCheck, ComesBeforeTheSignature) {
  service_->answerOnlyFor(OwnHosts({"127.0.0.1", 3214, false, true, false}, {}));
  EXPECT_EQ(send(kAlice, "GET", "/v1/evons").status, 200);

  Incoming elsewhere = signedRequest(kAlice, "GET", "/v1/evons");
  elsewhere.headers[0].second = "127.0.0.1:9999";
  EXPECT_EQ(service_->handle(elsewhere).status, 421);

  Incoming forged = signedRequest(kAlice, "GET", "/v1/evons");
  forged.headers.back().second = "Kelto AK-ALICE:not-a-mac";
  EXPECT_EQ(service_->handle(forged).status, 401);
  forged.headers[0].second = "evil.example";
  EXPECT_EQ(service_->handle(forged).status, 421);
}

}  // namespace
}  // namespace lumod::testing
