// lumod's command line: what it needs, what it refuses, and that no refusal
// repeats a secret.
#include "lumod/state/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "lumod/state/catalog.h"
#include "lumod_fixture.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

TEST(Settings, FlagsAndFiles) {
  klumo::testing::TempDir dir;
  std::string users = dir.path() + "/users", token = dir.path() + "/token";
  std::ofstream(users) << "# the team\nAK1:secret:with:colons\n\n  AK2:two  \n";
  std::ofstream(token) << "registry-password\n";
  auto s = parseSettings({"--listen=127.0.0.1:0", "--users", users, "--user", "AK3:three",
                          "--registry", "127.0.0.1:5000", "--registry-token-file", token,
                          "--settle-ms", "0", "--state", dir.path(), "--stop-grace-ms", "0",
                          "--drain-ms=5", "--rollout-deadline-ms", "60000"});
  ASSERT_FALSE(s.err) << s.err.text();
  EXPECT_EQ(s.value.listen, "127.0.0.1:0");
  EXPECT_EQ(s.value.users, (std::map<std::string, std::string>{
                               {"AK1", "secret:with:colons"}, {"AK2", "two"}, {"AK3", "three"}}));
  EXPECT_EQ(s.value.registryToken, "registry-password");
  EXPECT_EQ(s.value.settleMs, 0);
  EXPECT_EQ(s.value.state, dir.path());
  EXPECT_EQ(s.value.stopGraceMs, 0);
  EXPECT_EQ(s.value.drainMs, 5);
  EXPECT_EQ(s.value.rolloutDeadlineMs, 60000);
  // As `docker stop` gives, and five minutes to become healthy.
  auto plain = parseSettings({"--user", "AK:SK"});
  ASSERT_FALSE(plain.err) << plain.err.text();
  EXPECT_EQ(plain.value.stopGraceMs, 10000);
  EXPECT_EQ(plain.value.rolloutDeadlineMs, 300000);
}

TEST(Settings, TheServerFlags) {
  auto s = parseSettings({"--user", "AK:SK", "--state", "/tmp/unused", "--tls-cert", "c.pem",
                          "--tls-key=k.pem", "--insecure-plain-http", "--host-name", "lumo.lan",
                          "--host-name=proxy.lan:443", "--metrics-listen", "127.0.0.1:9100",
                          "--router-keep-serving"});
  ASSERT_FALSE(s.err) << s.err.text();
  EXPECT_TRUE(s.value.routerKeepServing);
  EXPECT_EQ(s.value.tlsCert, "c.pem");
  EXPECT_EQ(s.value.tlsKey, "k.pem");
  EXPECT_TRUE(s.value.insecurePlainHttp);
  EXPECT_EQ(s.value.hostNames, (std::vector<std::string>{"lumo.lan", "proxy.lan:443"}));
  EXPECT_EQ(s.value.metricsListen, "127.0.0.1:9100");
  auto plain = parseSettings({"--user", "AK:SK", "--state", "/tmp/unused"});
  ASSERT_FALSE(plain.err);
  EXPECT_FALSE(plain.value.insecurePlainHttp);
  EXPECT_FALSE(plain.value.routerKeepServing);
  EXPECT_TRUE(plain.value.tlsCert.empty());
}

// A reload reads the users files again and keeps the --user pairs; a file
// that no longer reads or parses is an error, and so is one left empty.
TEST(Settings, TheUsersReadAgain) {
  klumo::testing::TempDir dir;
  std::string users = dir.path() + "/users";
  std::ofstream(users) << "AK1:one\n";
  ASSERT_EQ(chmod(users.c_str(), 0600), 0);
  auto s = parseSettings({"--users", users, "--user", "AK0:zero", "--state", dir.path()});
  ASSERT_FALSE(s.err) << s.err.text();
  struct Case {
    std::string text;  // the file's new text; empty: the file is removed
    std::map<std::string, std::string> users;
    std::string error;
  } cases[] = {
      {"AK1:uno\nAK2:two\n", {{"AK0", "zero"}, {"AK1", "uno"}, {"AK2", "two"}}, ""},
      {"AK2:two\nbroken-line-hidden-secret\n",
       {},
       users + " line 2: a user is ACCESS_KEY:SECRET_KEY, both non-empty"},
      {"", {}, "cannot read " + users},
  };
  for (const auto& c : cases) {
    if (c.text.empty()) {
      std::remove(users.c_str());
    } else {
      std::ofstream(users) << c.text;
    }
    auto again = readUsersAgain(s.value);
    EXPECT_EQ(again.err.text(), c.error);
    if (!again.err) {
      EXPECT_EQ(again.value.users, c.users);
    }
  }
  std::ofstream(users) << "# nobody\n";
  Settings fileOnly = s.value;
  fileOnly.flagUsers.clear();
  EXPECT_EQ(readUsersAgain(fileOnly).err.text(), "no user left in the users file");
}

// Instances are simulated unless a runtime is named; an Engine runtime
// without --engine takes DOCKER_HOST, then the Engine's usual socket.
TEST(Settings, TheRuntimeAndItsEngine) {
  const char* saved = std::getenv("DOCKER_HOST");
  std::string keep = saved ? saved : "";
  struct Case {
    std::vector<std::string> args;
    const char* dockerHost;  // nullptr: unset
    std::string runtime, engine;
  } cases[] = {
      {{}, "tcp://1.2.3.4:2375", "sim", ""},
      {{"--runtime", "docker"}, nullptr, "docker", "unix:///var/run/docker.sock"},
      {{"--runtime", "docker"}, "tcp://1.2.3.4:2375", "docker", "tcp://1.2.3.4:2375"},
      {{"--runtime=swarm", "--engine", "unix:///m.sock"},
       "tcp://1.2.3.4:2375",
       "swarm",
       "unix:///m.sock"},
  };
  for (const auto& c : cases) {
    if (c.dockerHost) {
      setenv("DOCKER_HOST", c.dockerHost, 1);
    } else {
      unsetenv("DOCKER_HOST");
    }
    std::vector<std::string> args = {"--user", "AK:SK", "--state", "/tmp/unused"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto s = parseSettings(args);
    ASSERT_FALSE(s.err) << s.err.text();
    EXPECT_EQ(s.value.runtime, c.runtime);
    EXPECT_EQ(s.value.engine, c.engine);
  }
  if (saved) {
    setenv("DOCKER_HOST", keep.c_str(), 1);
  } else {
    unsetenv("DOCKER_HOST");
  }
}

TEST(Settings, AUsersFileOthersCanReachIsTakenWithAWarning) {
  klumo::testing::TempDir dir;
  std::string users = dir.path() + "/users";
  std::ofstream(users) << "AK1:one\n";
  struct Case {
    mode_t mode;
    std::vector<std::string> warnings;
  } cases[] = {
      {0600, {}},
      {0400, {}},
      {0644,
       {"permissions 0644 for '" + users +
        "' are too open: other users can read or change "
        "the secret keys in it (chmod 600 it)"}},
      {0620,
       {"permissions 0620 for '" + users +
        "' are too open: other users can read or change "
        "the secret keys in it (chmod 600 it)"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(users.c_str(), c.mode), 0);
    auto s = parseSettings({"--users", users, "--state", dir.path()});
    ASSERT_FALSE(s.err) << s.err.text();
    EXPECT_EQ(s.value.users.size(), 1u);
    EXPECT_EQ(s.value.warnings, c.warnings) << std::oct << c.mode;
  }
}

// The paces, limits and bounds of the Engine runtimes, as given and by
// default.
TEST(Settings, TheRuntimePacesAndBounds) {
  auto s = parseSettings({"--user", "AK:SK", "--state", "/tmp/unused", "--busy-pass-ms", "5",
                          "--idle-pass-ms=50", "--engine-timeout-ms", "700", "--log-keep", "9",
                          "--log-rate", "1024", "--log-max-size", "2k", "--log-max-file", "4"});
  ASSERT_FALSE(s.err) << s.err.text();
  EXPECT_EQ(s.value.busyPassMs, 5);
  EXPECT_EQ(s.value.idlePassMs, 50);
  EXPECT_EQ(s.value.engineCallMs, 700);
  EXPECT_EQ(s.value.logKeepLines, 9u);
  EXPECT_EQ(s.value.logRateBytes, 1024u);
  EXPECT_EQ(s.value.logMaxSize, "2k");
  EXPECT_EQ(s.value.logMaxFiles, 4u);
  auto d = parseSettings({"--user", "AK:SK", "--state", "/tmp/unused"});
  ASSERT_FALSE(d.err) << d.err.text();
  EXPECT_EQ(d.value.busyPassMs, 200);
  EXPECT_EQ(d.value.idlePassMs, 1000);
  EXPECT_EQ(d.value.logMaxSize, "10m");
  EXPECT_EQ(d.value.logMaxFiles, 3u);
}

TEST(Settings, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no user configured: give --user AK:SK or --users FILE"},
      {{"--user", "AK-ONLY"}, "--user: a user is ACCESS_KEY:SECRET_KEY, both non-empty"},
      {{"--user", ":hidden-secret"}, "--user: a user is ACCESS_KEY:SECRET_KEY, both non-empty"},
      {{"--user", "AK:SK", "--registry", "127.0.0.1:5000"},
       "--registry needs --registry-token-file with the registry password"},
      {{"--user", "AK:SK", "--port", "1"}, "unknown flag --port (see lumod --help)"},
      {{"--user"}, "--user needs a value"},
      {{"--user", "AK:SK", "--settle-ms", "-1"}, "--settle-ms needs a number >= 0, got -1"},
      {{"--user", "AK:SK", "--runtime", "k8s"}, "--runtime is sim, docker or swarm, got k8s"},
      {{"--users", "/nonexistent/users"}, "cannot read /nonexistent/users"},
      {{"--user", "AK:SK", "--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--user", "AK:SK", "--tls-key", "k.pem"}, "--tls-cert and --tls-key go together"},
      {{"--user", "AK:SK", "--host-name="}, "--host-name needs a name"},
      {{"--user", "AK:SK", "--insecure-plain-http=yes"},
       "unknown flag --insecure-plain-http (see lumod --help)"},
      {{"--user", "AK:SK", "--busy-pass-ms", "0"}, "--busy-pass-ms needs a number > 0, got 0"},
      {{"--user", "AK:SK", "--log-keep", "0"}, "--log-keep needs a number > 0, got 0"},
      {{"--user", "AK:SK", "--log-max-size", "10"},
       "--log-max-size is a size such as 10m (k, m or g), got 10"},
      {{"--user", "AK:SK", "--log-max-size", "0m"},
       "--log-max-size is a size such as 10m (k, m or g), got 0m"},
      {{"--user", "AK:SK", "--router-listen", "127.0.0.1:8080"},
       "--router-listen needs --runtime docker or swarm: simulated instances answer no requests"},
  };
  for (const auto& c : cases) {
    auto s = parseSettings(c.args);
    EXPECT_EQ(s.err.text(), c.error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.err.text().find("hidden-secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumod::testing

namespace lumod::testing {
namespace {

TEST(Catalog, AFileReplacesTheListsItNames) {
  klumo::testing::TempDir dir;
  std::string path = dir.path() + "/catalog.json";
  std::ofstream(path) << R"({"regions": [{"name": "eu1", "desc": "Europe"}]})";
  auto c = loadCatalog(path);
  ASSERT_FALSE(c.err) << c.err.text();
  EXPECT_EQ(c.value.regionNames(), "eu1");
  EXPECT_EQ(c.value.flavorNames(), "C1M1, C2M4, G4M16");  // the defaults stay

  std::ofstream(path) << R"({"flavors": [{"name": "X", "cpu": -1}]})";
  c = loadCatalog(path);
  ASSERT_TRUE(c.err);
  EXPECT_EQ(c.err.text().rfind("catalog " + path + ": flavors: ", 0), 0u) << c.err.text();
}

}  // namespace
}  // namespace lumod::testing
