// lumod as a server others reach: TLS with a private CA, what it refuses at
// start, the users read again on SIGHUP, and the metrics Prometheus reads.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "klumoctl_user.h"
#include "signed_http.h"
#include "support/temp_dir.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;
using testing::runProcess;

const std::string kAliceAk = "AK-ALICE", kAliceSk = "alice-secret";
const std::string kBobAk = "AK-BOB", kBobSk = "bob-secret";
// The shell started with this PATH finds openssl and promtool only in these two directories; the
// lumod of the refusal cases gets it too.
const std::map<std::string, std::string> kShellEnv = {{"PATH", "/usr/bin:/bin"}};

// A private CA with a certificate for 127.0.0.1 and one for another name,
// and an unrelated self-signed pair; made once, with openssl.
class Certificates {
 public:
  // The files are made by the first test that calls this and shared by the later ones. A failed
  // run is not tried again, so each caller asserts `ok` before it uses a path.
  static const Certificates& get() {
    static Certificates c;
    return c;
  }
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
  bool ok = false;

 private:
  // `dir_` is already constructed when this body runs, so the script has a folder to work in. A
  // failure is reported in the test that happened to call get() first; the others see only `ok`
  // false.
  Certificates() {
    const char* script = R"(set -e
ec() { echo -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes; }
openssl req -x509 $(ec) -keyout ca.key -out ca.pem -subj /CN=test-ca -days 2
openssl req -x509 $(ec) -keyout other.key -out other.pem -subj /CN=127.0.0.1 -days 2 \
  -addext subjectAltName=IP:127.0.0.1
for name in srv:IP:127.0.0.1 wrongname:DNS:elsewhere.example; do
  n=${name%%:*}
  openssl req $(ec) -keyout $n.key -out $n.csr -subj /CN=$n
  printf 'subjectAltName=%s\n' "${name#*:}" > $n.ext
  openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $n.pem -days 2 \
    -extfile $n.ext
done)";
    auto r = runProcess({"/bin/sh", "-c", "cd '" + dir_.path() + "' && " + script}, kShellEnv);
    ok = r.status == 0;
    if (!ok) ADD_FAILURE() << r.err;
  }
  testing::TempDir dir_;
};

// Waits until lumod's stderr holds `text`, for as long as a slow machine may need.
bool logHas(const LumodProcess& lumod, const std::string& text) {
  // The steady clock keeps the limit at 20 s even if the system time is set meanwhile.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // The whole log since the start is searched, so a text that was logged earlier matches at
    // once: a caller that waits for a new event needs words not logged before.
    if (lumod.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(Server, AKlumoctlSessionOverHttpsWithAPrivateCa) {
  const auto& certs = Certificates::get();
  ASSERT_TRUE(certs.ok);
  auto lumod = LumodProcess::start(
      {{{kAliceAk, kAliceSk}},
       {"--tls-cert", certs.path("srv.pem"), "--tls-key", certs.path("srv.key")},
       0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  // rfind from position 0 can match only at the very start, so this checks the scheme and not just
  // that it occurs somewhere.
  ASSERT_EQ(lumod.url().rfind("https://", 0), 0u) << lumod.url();

  KlumoctlUser alice(lumod, "alice", {{"SSL_CERT_FILE", certs.path("ca.pem")}});
  auto r = alice.run({"login", kAliceAk, kAliceSk});
  ASSERT_EQ(r.status, 0) << r.err;
  r = alice.run({"register", "app", "-d", "over tls"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = alice.run({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("app"), std::string::npos) << r.out;

  // A client that trusts another CA is refused by its own check, and so is
  // one that meets a certificate for another name.
  // (login itself passes over a controller it cannot reach, as it always has.)
  KlumoctlUser stranger(lumod, "stranger", {{"SSL_CERT_FILE", certs.path("other.pem")}});
  ASSERT_EQ(stranger.run({"login", kAliceAk, kAliceSk}).status, 0);
  // The login above ends with 0 without proving anything about the connection; `list` is the first
  // command whose status shows that the certificate was turned down.
  r = stranger.run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tls: failed to verify certificate"), std::string::npos) << r.err;

  // This certificate comes from the CA the client trusts, so the chain holds and only the name can
  // be wrong: it is made out to elsewhere.example, while the client connects to 127.0.0.1.
  auto misnamed = LumodProcess::start(
      {{{kAliceAk, kAliceSk}},
       {"--tls-cert", certs.path("wrongname.pem"), "--tls-key", certs.path("wrongname.key")},
       0});
  ASSERT_TRUE(misnamed.ok()) << misnamed.failure();
  KlumoctlUser fooled(misnamed, "fooled", {{"SSL_CERT_FILE", certs.path("ca.pem")}});
  ASSERT_EQ(fooled.run({"login", kAliceAk, kAliceSk}).status, 0);
  r = fooled.run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tls: failed to verify certificate"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// What lumod refuses to start with, and the start it warns about.
TEST(Server, WhatLumodRefusesAtStart) {
  const auto& certs = Certificates::get();
  ASSERT_TRUE(certs.ok);
  testing::TempDir dir;
  // Nothing creates this file, which is what yields "No such file or directory" in the first case.
  std::string missing = dir.path() + "/missing.pem";
  struct Case {
    std::vector<std::string> args;
    // Besides being the expected exit status, 0 marks a lumod that does start and that the loop
    // has to stop itself. Where the expected first line is then the one about SIGTERM, the start
    // has printed no warning before it.
    int status;
    std::string err;  // the first line on stderr
  } cases[] = {
      {{"--tls-cert", missing, "--tls-key", certs.path("srv.key")},
       1,
       "lumod: cannot read the TLS certificate " + missing + ": No such file or directory"},
      {{"--tls-cert", certs.path("srv.pem"), "--tls-key", certs.path("other.key")},
       1,
       "lumod: the TLS key " + certs.path("other.key") + " does not belong to the certificate " +
           certs.path("srv.pem")},
      {{"--tls-cert", certs.path("srv.key"), "--tls-key", certs.path("srv.key")},
       1,
       "lumod: the TLS certificate " + certs.path("srv.key") + " holds no PEM certificate"},
      {{"--listen", "0.0.0.0:0"},
       1,
       "lumod: refusing to serve plain HTTP on 0.0.0.0:0: off loopback anyone on the path can "
       "read and replay signed requests; give --tls-cert and --tls-key, or --insecure-plain-http "
       "to take that risk"},
      // Told so, it serves; and it warns of metrics anyone may read.
      {{"--listen", "0.0.0.0:0", "--insecure-plain-http", "--metrics-listen", "0.0.0.0:0"},
       0,
       "lumod: warning: the metrics on 0.0.0.0:0 are served unsigned to anyone who can reach "
       "that address"},
      {{"--listen", "0.0.0.0:0", "--tls-cert", certs.path("srv.pem"), "--tls-key",
        certs.path("srv.key")},
       0,
       "lumod: stopping on SIGTERM"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {LumodProcess::lumodPath(),
                                     "--state",
                                     dir.path() + "/state",
                                     "--user",
                                     "AK:SK",
                                     "--listen",
                                     "127.0.0.1:0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::Subprocess p(argv, kShellEnv);
    // SIGTERM is sent only once lumod says that it listens: sent earlier, it could end the process
    // before its handler is in place, and the status would not be 0. The refused starts exit by
    // themselves.
    if (c.status == 0) {
      EXPECT_TRUE(p.waitForOutput("lumod: listening on ", std::chrono::seconds(20)));
      p.signal(SIGTERM);
    }
    auto r = p.wait();
    EXPECT_EQ(r.status, c.status) << r.err;
    // Without a newline find gives npos, and substr then takes all of stderr, so an unfinished or
    // empty output is compared too.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
  }
}

TEST(Server, SighupReadsTheUsersAgain) {
  auto lumod = LumodProcess::start({{{kAliceAk, kAliceSk}}, {}, 0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  SignedHttp alice(lumod.port(), kAliceAk, kAliceSk), bob(lumod.port(), kBobAk, kBobSk);
  // No answer at all becomes -1, so the expectation fails with a value instead of reading an empty
  // optional.
  auto status = [](const std::optional<Reply>& r) { return r ? r->status : -1; };
  EXPECT_EQ(status(alice.send("GET", "/v1/evons")), 200);
  EXPECT_EQ(status(bob.send("GET", "/v1/evons")), 401);

  // Bob joins and Alice leaves, without a restart.
  std::ofstream(lumod.usersPath()) << kBobAk << ":" << kBobSk << "\n";
  // The temporary ofstream is closed at the end of its statement, so the file is complete before
  // the signal goes out.
  lumod.signal(SIGHUP);
  // The signal returns before lumod has read the file; without this wait the next requests could
  // still meet the old users.
  ASSERT_TRUE(logHas(lumod, "lumod: users reloaded: 1 user\n")) << lumod.log();
  EXPECT_EQ(status(bob.send("GET", "/v1/evons")), 200);
  EXPECT_EQ(status(alice.send("GET", "/v1/evons")), 401);

  // A file broken while being edited changes nothing, and lumod says why.
  std::ofstream(lumod.usersPath()) << kAliceAk << ":" << kAliceSk << "\nhalf-written-line\n";
  lumod.signal(SIGHUP);
  ASSERT_TRUE(logHas(lumod, "lumod: users not reloaded, the old ones stay: " + lumod.usersPath() +
                                " line 2: a user is ACCESS_KEY:SECRET_KEY, both non-empty\n"))
      << lumod.log();
  EXPECT_EQ(status(bob.send("GET", "/v1/evons")), 200);
  // Alice's line in the broken file is valid and stands before the bad one, so a 200 here would
  // mean that the file had been taken in part.
  EXPECT_EQ(status(alice.send("GET", "/v1/evons")), 401);
  // Bob's secret has been through a reload and signed requests by now, and must not have reached
  // the log.
  EXPECT_EQ(lumod.log().find(kBobSk), std::string::npos);
}

TEST(Server, MetricsThatPromtoolReads) {
  auto lumod =
      LumodProcess::start({{{kAliceAk, kAliceSk}}, {"--metrics-listen", "127.0.0.1:0"}, 0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  const std::string& out = lumod.startOutput();
  auto at = out.find("lumod: metrics on http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << out;
  // 35 is the length of the text searched for above, so atoi starts at the port's first digit and
  // stops at the first character that is no digit.
  int metricsPort = std::atoi(out.c_str() + at + 35);

  KlumoctlUser alice(lumod, "alice");
  ASSERT_EQ(alice.run({"login", kAliceAk, kAliceSk}).status, 0);
  ASSERT_EQ(alice.run({"register", "app"}).status, 0);
  std::string spec = lumod.scratchDir() + "/spec";
  std::filesystem::create_directories(spec);
  std::ofstream(spec + "/lumo.yaml") << "evonname: app\nverstr: v1\nimage: app:1.0\nflavor: C1M1\n";
  auto r = alice.run({"release", "--config", spec});
  ASSERT_EQ(r.status, 0) << r.err;
  r = alice.run({"deploy", "app", "v1", "--region", "z0", "--expect", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A key lumod does not know is still counted under the route it asked for, with status 401.
  SignedHttp nobody(lumod.port(), "AK-NOBODY", "no-secret");
  auto unknown = nobody.send("GET", "/v1/evons");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 401);
  httplib::Client raw("127.0.0.1", lumod.port());
  // This request is unsigned as well, yet 421 is expected and not 401: the foreign Host decides
  // first, and the request is counted under the route "none".
  auto refused = raw.Get("/v1/evons", {{"Host", "elsewhere.example"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 421);

  // Each line ends in its newline so that a count of 1 does not also match 10 or 12. The counts
  // are exact: another request to one of these routes with the same status changes them. The
  // evon's name shows as `*` in the route.
  const std::vector<std::string> counts = {
      "lumod_requests_total{route=\"GET /v1/regions\",status=\"200\"} 1\n",
      "lumod_requests_total{route=\"POST /v1/evons\",status=\"200\"} 1\n",
      "lumod_requests_total{route=\"POST /v1/evons/*/deployments\",status=\"200\"} 1\n",
      "lumod_requests_total{route=\"GET /v1/evons\",status=\"401\"} 1\n",
      "lumod_requests_total{route=\"none\",status=\"421\"} 1\n",
      "lumod_request_duration_seconds_count{route=\"POST /v1/evons\"} 1\n",
      "lumod_instances{state=\"running\"} 2\n",
  };
  auto holdsAll = [&counts](const std::string& body) {
    return std::all_of(counts.begin(), counts.end(), [&body](const std::string& line) {
      return body.find(line) != std::string::npos;
    });
  };
  // A request is counted once its answer is written, which the client may
  // see first: the page is read again until the last one is in.
  httplib::Client scraper("127.0.0.1", metricsPort);
  // The loop ends when all lines are in, when a read fails or after 20 s. A failed read is caught
  // by the assertion on `page`, a timeout by the loop over `counts`, which names the line that is
  // absent.
  auto page = scraper.Get("/metrics");
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       page && !holdsAll(page->body) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    page = scraper.Get("/metrics");
  }
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (const std::string& line : counts) {
    EXPECT_NE(page->body.find(line), std::string::npos) << line << page->body;
  }
  std::string file = lumod.scratchDir() + "/metrics.txt";
  std::ofstream(file) << page->body;
  auto check = runProcess({"/bin/sh", "-c", "promtool check metrics < '" + file + "'"}, kShellEnv);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // promtool can print remarks on a page it accepts, so silence is required as well as status 0.
  EXPECT_EQ(check.out + check.err, "");

  // The metrics address does not serve the API: a path that exists on lumod's main port is 404
  // here.
  auto other = scraper.Get("/v1/evons");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

}  // namespace
}  // namespace klumo::e2e
