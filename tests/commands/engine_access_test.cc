// What push and pull share before any image moves: arguments, DOCKER_HOST,
// the Engine's version, an Engine that stays silent.
#include <sys/stat.h>

#include "commands/image/engine_preflight.h"
#include "image_fixture.h"
#include "shell/env.h"
#include "shell/errors.h"

namespace klumo::testing {
namespace {

using EngineAccess = ImageCommandTest;

// "1.9" guards against comparing versions as text, where it would sort above "1.12"; by numbers, 9
// is below 12 and it is refused. A lone "1" passes although "1.x" fails, so a missing minor part
// is not treated like one that is no number.
TEST(CheckDockerDaemonVersion, AcceptsFrom112) {
  for (const char* v : {"1.12.0", "1.13.1", "17.06.0-ce", "1", "20.10.24+dfsg1", "2.0"}) {
    EXPECT_FALSE(commands::checkDockerDaemonVersion(v)) << v;
  }
  for (const char* v : {"1.11.2", "0.9.1", "", "1.9", "1.x", "-1.20", "ce.17", ".12"}) {
    Error err = commands::checkDockerDaemonVersion(v);
    // Must stop the test on failure: the next line goes through the pointer from as<>(), which is
    // null when the error has another type.
    ASSERT_TRUE(err.is<shell::evonCliError>()) << v;
    EXPECT_EQ(err.as<shell::evonCliError>()->ErrCode, -1);
    // The version is put in exactly as received, so for "" the message has two blanks in a row.
    EXPECT_EQ(err.text(), "Docker version " + std::string(v) +
                              " not supported, please upgrade to at least 1.12");
  }
}

TEST_F(EngineAccess, UsageErrorsComeAfterTheLoginCheck) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"push"}, "Missing docker image name, run `docker images` to find one."},
      {{"push", "a", "b"}, "Missing docker image name, run `docker images` to find one."},
      {{"pull"}, "Missing docker image name, run `klumoctl image` to find one."},
      {{"pull", "a", "b"}, "Missing docker image name, run `klumoctl image` to find one."},
  };
  // A wrong number of image names is answered like a request for help: status 0, with the message
  // and the command's help on standard output and nothing on standard error.
  for (const Case& c : cases) {
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.message + "\n\n" + helpOf(c.args[0])) << c.args[0];
    EXPECT_EQ(r.err, "");
  }
  // The pull message names klumoctl whatever the tool was started as.
  CliRun other;
  other.argv0 = "/opt/bin/kctl";
  other.args = {"--hosts_config", hosts, "pull"};
  other.env = vars;
  // 60 is the length of the expected sentence; the help text that follows it is not compared here.
  EXPECT_EQ(runCli(other).out.substr(0, 60),
            "Missing docker image name, run `klumoctl image` to find one.");

  // The same bare commands as in the table, now without stored credentials. They fail with the
  // login message instead of the usage text, which shows that the login check runs first.
  std::remove(credFile().c_str());
  for (const char* command : {"push", "pull"}) {
    CliResult r = run({command});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
  }
  // Neither usage errors nor a missing login may cost a request, to the controller or to the
  // Engine.
  EXPECT_TRUE(fake.received().empty());
  EXPECT_TRUE(engine.requests().empty());
}

TEST_F(EngineAccess, DockerHostCases) {
  // The process id keeps test processes that run at the same time from sharing a path.
  std::string missing = "/tmp/klumo-no-engine." + std::to_string(getpid()) + ".sock";
  int closedPort;
  {
    // The number after the last colon of the address is the port. The FakeEngine is destroyed at
    // the end of this block, so the port was valid a moment ago and should have no listener when
    // the cases run.
    FakeEngine gone;
    closedPort = std::stoi(gone.address().substr(gone.address().rfind(':') + 1));
  }
  std::string closed = "tcp://127.0.0.1:" + std::to_string(closedPort);
  struct Case {
    std::string host, error;
  };
  // The first three hosts are refused while the client is being built and give a NewClient error.
  // The others are well formed and fail only on connecting, so their message repeats the address.
  std::vector<Case> cases = {
      {"localhost:2375",
       "dockerclient.NewClient error: \"unable to parse docker host `localhost:2375`\""},
      {"tcp://localhost:ab",
       "dockerclient.NewClient error: \"parse \\\"tcp://localhost:ab\\\": invalid port \\\":ab\\\" "
       "after host\""},
      {"npipe:////./pipe/docker_engine",
       "dockerclient.NewClient error: \"named pipe addresses (npipe://) can only be used on "
       "Windows\""},
      {"unix://" + missing, "Cannot connect to the Docker daemon at unix://" + missing +
                                ". Is the docker daemon running?"},
      {closed,
       "Cannot connect to the Docker daemon at " + closed + ". Is the docker daemon running?"},
  };
  struct stat st;
  // Empty means unset: the default socket, absent on a machine without an
  // Engine of its own.
  if (stat("/var/run/docker.sock", &st) != 0) {
    cases.push_back({"",
                     "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the "
                     "docker daemon running?"});
  }
  for (const Case& c : cases) {
    // A token is expected in each round, even for hosts that cannot be parsed, because pull asks
    // the controller before it builds its Docker client.
    expectToken("image_name=app&scope=pull", "127.0.0.1:5000/u1/app");
    // Replaces the fixture's Engine address for this round, which is why that Engine must have
    // received nothing at the end.
    vars["DOCKER_HOST"] = c.host;
    CliResult r = run({"pull", "app"});
    EXPECT_EQ(r.status, 1) << c.host;
    EXPECT_EQ(withoutDatePrefix(r.err), c.error + "\n") << c.host;
  }
  EXPECT_TRUE(engine.requests().empty());
  fake.verify();
}

TEST_F(EngineAccess, EngineVersions) {
  struct Case {
    std::string version;
    bool accepted;
  };
  // Runs the version rule through a whole pull. In "-99999999999999999999.20" the sign still
  // counts despite the overflow, so the major part is below 1 and the minor 20 cannot help. In
  // "1.+-13" the minor part becomes 0, which is below 12.
  const Case cases[] = {{"1.12.0", true},
                        {"17.06.0-ce", true},
                        {"1", true},
                        {"1.11.2", false},
                        {"0.9.1", false},
                        {"", false},
                        // A number too large for any integer type is still a number.
                        {"99999999999999999999.1", true},
                        {"1.99999999999999999999", true},
                        {"-99999999999999999999.20", false},
                        // One sign only: "+-" is not a number, so the part counts as 0.
                        {"1.+-13", false},
                        {"+1.13", true}};
  for (const Case& c : cases) {
    expectToken("image_name=app&scope=pull", "127.0.0.1:5000/u1/app");
    expectVersion(c.version);
    // Scripted only for accepted versions: after a refused one, pull must stop without asking for
    // the image.
    if (c.accepted)
      engine.expect("POST", "/v1.20/images/create", stream({"{\"status\":\"ok\"}\n"}));
    CliResult r = run({"pull", "app"});
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << c.version << r.err;
    } else {
      EXPECT_EQ(r.status, 1) << c.version;
      EXPECT_EQ(withoutDatePrefix(r.err), "Docker version " + c.version +
                                              " not supported, please upgrade to at least 1.12\n");
    }
  }
  // A scripted reply left over would mean that some accepted version never got as far as the
  // create request.
  EXPECT_TRUE(engine.unused().empty());
}

TEST_F(EngineAccess, SilentEngineIsTheDaemonMessage) {
  expectToken("image_name=app&scope=pull", "127.0.0.1:5000/u1/app");
  // The answer itself is valid and its version would be accepted, so only the delay can make this
  // pull fail.
  EngineReply silent = EngineReply::json(200, R"({"Version":"20.10.24"})");
  silent.silence = std::chrono::seconds(30);
  engine.expect("GET", "/v1.20/version", silent);
  // The limit made short: the Engine stays silent far longer.
  CliRun quick;
  quick.args = {"--hosts_config", hosts, "pull", "app"};
  quick.env = vars;
  // 50 ms against 30 s of silence: the limit is certain to run out first, and the test stays
  // quick.
  quick.customize = [](shell::Env& e) { e.engineQueryLimit = std::chrono::milliseconds(50); };
  CliResult r = runCli(quick);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), std::string(commands::kDaemonSilent) + "\n");
}

}  // namespace
}  // namespace klumo::testing
