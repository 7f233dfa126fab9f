// What lumod tells haproxy: the runtime commands that take a pool from
// what it serves to the routes asked for, in their order, and the files a
// restarted haproxy reads.
#include "lumod/runtime/haproxy_pool.h"

#include <gtest/gtest.h>

#include "lumod/runtime/haproxy_config.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using runtime::Backend;
using runtime::Pool;
using runtime::Route;
using runtime::Slot;

// The same path has to appear in the map commands and in the map_str lookup of the configuration,
// since a command changes the map that goes by that path.
constexpr const char* kMap = "/s/router/hosts.map";

Pool blank(size_t backends, size_t slots) {
  Pool p;
  p.backends.assign(backends, Backend{"", std::vector<Slot>(slots, Slot{"0.0.0.0", 1, false})});
  return p;
}

// The pool at the start with app.z0 on r0 and its slots as given.
Pool serving(std::vector<Slot> slots) {
  // 16 by 16 is also the size planPool makes from nothing, so the cases fit without growing.
  // `slots` may hold at most 16 entries, as the loop below writes by index.
  Pool p = blank(16, 16);
  p.backends[0].host = "app.z0.localhost";
  for (size_t j = 0; j < slots.size(); ++j) p.backends[0].slots[j] = slots[j];
  return p;
}

TEST(HaproxyPool, CommandsFromWhatServesToTheRoutes) {
  struct Case {
    const char* name;
    Pool live;
    // The full set wanted, not a change to it: a host that serves but is not listed here is
    // unmapped.
    std::vector<Route> routes;
    std::vector<std::string> commands;
  } cases[] = {
      {"a new route: its servers are ready before its Host is mapped",
       blank(16, 16),
       {{"app", "z0", {{"10.0.0.3", 8080, "i2"}, {"10.0.0.2", 8080, "i1"}}}},
       {"set server r0/s1 addr 10.0.0.2 port 8080", "set server r0/s1 state ready",
        "set server r0/s2 addr 10.0.0.3 port 8080", "set server r0/s2 state ready",
        "add map /s/router/hosts.map app.z0.localhost r0"}},
      {"a swap: the new instance serves before the old one leaves, in another slot",
       serving({{"10.0.0.2", 8080, true}}),
       {{"app", "z0", {{"10.0.0.4", 8080, "i3"}}}},
       {"set server r0/s2 addr 10.0.0.4 port 8080", "set server r0/s2 state ready",
        "set server r0/s1 state maint"}},
      {"a slot that had the address already needs only its state",
       serving({{"10.0.0.2", 8080, false}}),
       {{"app", "z0", {{"10.0.0.2", 8080, "i1"}}}},
       {"set server r0/s1 state ready"}},
      {"a route left out is unmapped before its servers leave",
       serving({{"10.0.0.2", 8080, true}}),
       {},
       {"del map /s/router/hosts.map app.z0.localhost", "set server r0/s1 state maint"}},
      {"a route with no instance stays mapped (it answers 503)",
       serving({{"10.0.0.2", 8080, true}}),
       {{"app", "z0", {}}},
       {"set server r0/s1 state maint"}},
      {"nothing changed, nothing sent",
       serving({{"10.0.0.2", 8080, true}}),
       {{"app", "z0", {{"10.0.0.2", 8080, "i1"}, {"10.0.0.2", 8080, "i1"}}}},
       {}},
      {"only parsed addresses, ports and DNS labels go out; IPv6 in canonical form",
       blank(16, 16),
       {{"app",
         "z0",
         {{"{env.HOME}", 80, "i2"},
          {"10.0.0.5;x", 80, "i6"},
          {"10.0.0.3", 0, "i4"},
          {"10.0.0.3", 70000, "i4"},
          {"fd00:0::0002", 8080, "i3"}}},
        {"app", "Z_0", {{"10.0.0.4", 80, "i5"}}},
        {"a;b", "z0", {{"10.0.0.4", 80, "i5"}}}},
       {"set server r0/s1 addr fd00::2 port 8080", "set server r0/s1 state ready",
        "add map /s/router/hosts.map app.z0.localhost r0"}},
      {"a freed backend is reused by the next new route",
       [] {
         // Two hosts serve at first, on r0 and r1. Dropping old and adding new in one plan must
         // unmap r1 and put its server in maintenance before r1 is mapped to the new host.
         Pool p = serving({{"10.0.0.2", 8080, true}});
         p.backends[1].host = "old.z0.localhost";
         p.backends[1].slots[0] = {"10.0.0.9", 8080, true};
         return p;
       }(),
       {{"app", "z0", {{"10.0.0.2", 8080, "i1"}}}, {"new", "z0", {}}},
       {"del map /s/router/hosts.map old.z0.localhost", "set server r1/s1 state maint",
        "add map /s/router/hosts.map new.z0.localhost r1"}},
  };
  for (const auto& c : cases) {
    auto plan = runtime::planPool(c.live, c.routes, "localhost", kMap);
    // These rows must be reachable by runtime commands alone; `grow` would mean a larger pool
    // instead.
    EXPECT_FALSE(plan.grow) << c.name;
    EXPECT_EQ(plan.commands, c.commands) << c.name;
    // What the commands make is what the files say.
    EXPECT_EQ(runtime::planPool(plan.next, c.routes, "localhost", kMap).commands,
              std::vector<std::string>{})
        << c.name;
  }
}

TEST(HaproxyPool, GrowsWhenTheRoutesDoNotFit) {
  // Nothing serving yet: the pool made at the start.
  auto first = runtime::planPool({}, {{"app", "z0", {{"10.0.0.2", 80, "i1"}}}}, "localhost", kMap);
  // A plan that grows carries no commands: `next` holds the whole new pool, with the servers
  // already placed and marked ready.
  EXPECT_TRUE(first.grow);
  EXPECT_TRUE(first.commands.empty());
  ASSERT_EQ(first.next.backends.size(), 16u);
  EXPECT_EQ(first.next.backends[0].host, "app.z0.localhost");
  EXPECT_EQ(first.next.backends[0].slots.size(), 16u);
  EXPECT_EQ(first.next.backends[0].slots[0], (Slot{"10.0.0.2", 80, true}));

  // 17 instances, with one of the old ones still leaving: 32 slots each.
  Route wide{"app", "z0", {}};
  // The 17 new addresses and the old one still leaving need 18 slots, more than 16, so the size
  // doubles to 32.
  for (int i = 0; i < 17; ++i) wide.upstreams.push_back({"10.0.1." + std::to_string(i), 80, ""});
  auto more = runtime::planPool(serving({{"10.0.0.2", 80, true}}), {wide}, "localhost", kMap);
  EXPECT_TRUE(more.grow);
  EXPECT_TRUE(more.commands.empty());
  ASSERT_EQ(more.next.backends.size(), 16u);
  // The new slot count applies to all backends, not just to the one that ran out.
  for (const auto& b : more.next.backends) EXPECT_EQ(b.slots.size(), 32u);
  // The leaving server keeps its slot, now not ready, and the new ones go elsewhere, as in the
  // swap above.
  EXPECT_EQ(more.next.backends[0].slots[0], (Slot{"10.0.0.2", 80, false}));

  // 17 routes: 32 backends.
  std::vector<Route> many;
  // A route without instances still takes a backend, so 17 of them do not fit in 16.
  for (int i = 0; i < 17; ++i) many.push_back({"e" + std::to_string(i), "z0", {}});
  auto wider = runtime::planPool(blank(16, 16), many, "localhost", kMap);
  EXPECT_TRUE(wider.grow);
  EXPECT_EQ(wider.next.backends.size(), 32u);
  // Index 16 holds the 17th route: backends fill in the order the routes are given, where sorting
  // by name would put e9 last.
  EXPECT_EQ(wider.next.backends[16].host, "e16.z0.localhost");
}

// The pool read back from haproxy's answers, as haproxy 2.6 gives them.
TEST(HaproxyPool, ReadsWhatServes) {
  // The first line and the header are no servers, and `other` is not a backend of the pool, so
  // none of them may show up in the result. r1/s1 has an admin state of 4 but an operational state
  // of 2 and is wanted as ready, so a nonzero admin state alone does not take a server out.
  std::string servers =
      "1\n"
      "# be_id be_name srv_id srv_name srv_addr srv_op_state srv_admin_state srv_uweight "
      "srv_iweight srv_time_since_last_change srv_check_status srv_check_result "
      "srv_check_health srv_check_state srv_agent_state bk_f_forced_id srv_f_forced_id "
      "srv_fqdn srv_port srvrecord srv_use_ssl srv_check_port srv_check_addr srv_agent_addr "
      "srv_agent_port\n"
      "3 r0 1 s1 127.0.0.1 2 0 1 1 16 1 0 2 0 0 0 0 - 9101 - 0 0 - - 0\n"
      "3 r0 2 s2 0.0.0.0 0 5 1 1 16 1 0 0 8 0 0 0 - 1 - 0 0 - - 0\n"
      "4 r1 1 s1 fd00::2 2 4 1 1 0 1 0 0 8 0 0 0 - 8080 - 0 0 - - 0\n"
      "4 r1 2 s2 10.0.0.2 0 1 1 1 0 1 0 0 8 0 0 0 - 8080 - 0 0 - - 0\n"
      "9 other 1 s1 10.0.0.9 2 0 1 1 0 1 0 0 8 0 0 0 - 80 - 0 0 - - 0\n"
      "\n";
  // Each line is a pointer, the host and its backend; the pointer plays no part in the result. The
  // last host names a backend outside the pool and is dropped.
  std::string map =
      "0x55cfa5f08590 app.z0.localhost r0\n"
      "0x55cfa5f085e0 idle.z0.localhost r1\n"
      "0x55cfa5f085f0 odd.z0.localhost elsewhere\n";
  Pool want;
  // Host and slots come from different answers, joined by the backend's name: r0 gets its host
  // from the map and its addresses from the server list.
  want.backends = {
      {"app.z0.localhost", {{"127.0.0.1", 9101, true}, {"0.0.0.0", 1, false}}},
      {"idle.z0.localhost", {{"fd00::2", 8080, true}, {"10.0.0.2", 8080, false}}},
  };
  // Both arguments are strings, so swapping them would still compile; the map comes first.
  EXPECT_EQ(runtime::livePool(map, servers), want);
}

TEST(HaproxyConfig, TheFilesOfAPool) {
  Pool pool;
  // The second backend is free. It gets no line in the map but is still written to the
  // configuration with disabled servers, so that later commands have slots to fill.
  pool.backends = {{"app.z0.localhost", {{"10.0.0.2", 8080, true}, {"fd00::2", 8080, false}}},
                   {"", {{"0.0.0.0", 1, false}, {"0.0.0.0", 1, false}}}};
  runtime::HaproxySetup setup{"127.0.0.1:8080", "/s/router/admin.sock", kMap};
  // The map depends on the host alone; whether a slot is ready shows only in the configuration, as
  // `disabled`.
  EXPECT_EQ(runtime::haproxyMap(pool), "app.z0.localhost r0\n");
  // The comparison runs from the frontend to the end of the text, so anything written after the
  // last backend would fail it too.
  std::string config = runtime::haproxyConfig(setup, pool);
  // The frontend and the backends as written; the global and defaults
  // sections are read by haproxy in the router's own tests.
  EXPECT_EQ(config.substr(config.find("frontend lumo")),
            "frontend lumo\n"
            "    bind 127.0.0.1:8080\n"
            "    http-request set-var(txn.route) "
            "req.hdr(host),field(1,:),lower,map_str(/s/router/hosts.map)\n"
            "    http-request return status 404 content-type text/plain string \"No evon is "
            "served at this address.\\n\" unless { var(txn.route) -m found }\n"
            "    use_backend %[var(txn.route)]\n"
            "\n"
            "backend r0\n"
            "    http-request disable-l7-retry unless METH_GET\n"
            "    http-error status 503 content-type text/plain string \"No instance is serving "
            "here yet.\\n\" hdr Retry-After 1\n"
            "    server s1 10.0.0.2:8080\n"
            "    server s2 [fd00::2]:8080 disabled\n"
            "\n"
            "backend r1\n"
            "    http-request disable-l7-retry unless METH_GET\n"
            "    http-error status 503 content-type text/plain string \"No instance is serving "
            "here yet.\\n\" hdr Retry-After 1\n"
            "    server s1 0.0.0.0:1 disabled\n"
            "    server s2 0.0.0.0:1 disabled\n");
  EXPECT_NE(config.find("    stats socket /s/router/admin.sock mode 600 level admin expose-fd "
                        "listeners\n"),
            std::string::npos);
  EXPECT_NE(config.find("    retry-on conn-failure empty-response\n"), std::string::npos);
}

}  // namespace
}  // namespace lumod::testing
