// pull: token, preflight, the pulled stream; nothing tagged or removed.
#include <pty.h>
#include <unistd.h>

#include "image_fixture.h"

namespace klumo::testing {
namespace {

using PullCommand = ImageCommandTest;

// The user asks for team/app:1.0, but the token query carries only app:1.0, so the team part is
// dropped there. The controller's target has no tag, and the Engine is therefore asked for
// tag=latest, not for the 1.0 that was typed.
TEST_F(PullCommand, PullsTheControllersTargetAndNamesIt) {
  expectToken("image_name=app%3A1.0&scope=pull", "127.0.0.1:5000/u1/app");
  expectVersion();
  engine.expect(
      "POST", "/v1.20/images/create",
      stream(
          {"{\"status\":\"Pulling from u1/app\",\"id\":\"latest\"}\n",
           "{\"status\":\"Downloading\",\"progressDetail\":{\"current\":1,\"total\":2},"
           "\"progress\":\"[=>  ] 1B/2B\",\"id\":\"b279\"}\n",
           "{\"status\":\"Pull complete\",\"progressDetail\":{},\"id\":\"b279\"}\n",
           "{\"status\":\"Status: Downloaded newer image for 127.0.0.1:5000/u1/app:latest\"}\n"}));
  CliResult r = run({"pull", "team/app:1.0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The first message has an id but no progressDetail, so it is a plain line. The first b279
  // message opens a row with a line break; each b279 update then goes up one row, clears it,
  // writes and comes back down. The text is matched as a pattern because the elapsed time varies,
  // hence the escaped brackets.
  EXPECT_TRUE(matches(r.out,
                      "latest: Pulling from u1/app\n"
                      "\n\x1b\\[1A\x1b\\[2K\rb279: Downloading \\[=>  \\] 1B/2B\r\x1b\\[1B"
                      "\x1b\\[1A\x1b\\[2K\rb279: Pull complete \r\x1b\\[1B"
                      "Status: Downloaded newer image for 127.0.0.1:5000/u1/app:latest\n"
                      "Pull image `127.0.0.1:5000/u1/app` succeed, total time elapsed " +
                          std::string(kDuration) + ", run `docker image` to view the image.\n"))
      << r.out;
  EXPECT_EQ(engineRequests(),
            (std::vector<std::string>{
                "GET /v1.20/version",
                "POST /v1.20/images/create?fromImage=127.0.0.1%3A5000%2Fu1%2Fapp&tag=latest",
            }));
  // Index 1 is the create request, since the version query comes first.
  EXPECT_EQ(engine.requests()[1].header("X-Registry-Auth"),
            docker::genDockerAuthForPull(kToken, kRegistry));
  expectNoToken(r);
}

// A target outside the reference grammar is the Engine client's refusal of
// the pull: the preflight has run, the pull itself is never sent.
TEST_F(PullCommand, OnAnEightyColumnTerminalLinesFitAndCannotSteerIt) {
  // A real pseudo-terminal is needed because the width is asked of a descriptor. Its window size
  // is set to 80 columns when it is opened.
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  expectToken("image_name=app%3A1.0&scope=pull", "127.0.0.1:5000/u1/app");
  expectVersion();
  // With the id and "Downloading" before it and the byte counts after it, this bar would make a
  // line of more than 90 columns, too long for the 80 available.
  const std::string bar = "[============>                                      ]";
  engine.expect("POST", "/v1.20/images/create",
                stream({"{\"status\":\"Downloading\",\"progressDetail\":{\"current\":1146880,"
                        "\"total\":4411373},\"progress\":\"" +
                            bar +
                            "  1.147MB/4.411MB\","
                            "\"id\":\"a1b2c3d4e5f6\"}\n",
                        "{\"status\":\"Digest: \\u001b]52;c;eA==\\u0007\"}\n"}));
  CliRun run;
  run.args = {"--hosts_config", hosts, "pull", "team/app:1.0"};
  run.env = vars;
  // The output is captured, but the width comes from the terminal.
  run.customize = [slave](shell::Env& env) {
    env.out.fd = slave;
    env.out.isTerminal = true;
  };
  // The slave descriptor is in use by the command until this returns, so both ends are closed only
  // afterwards.
  CliResult r = runCli(run);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(r.status, 0) << r.err;
  // The bar is left out and the byte counts stay. The escape and bell characters inside the digest
  // message come out as the visible texts ^[ and ^G, while the client's own cursor movements are
  // still sent as real escapes.
  EXPECT_TRUE(matches(r.out,
                      "\n\x1b\\[1A\x1b\\[2K\ra1b2c3d4e5f6: Downloading  1.147MB/4.411MB\r\x1b\\[1B"
                      "Digest: \\^\\[\\]52;c;eA==\\^G\n"
                      "Pull image `127.0.0.1:5000/u1/app` succeed, total time elapsed " +
                          std::string(kDuration) + ", run `docker image` to view the image.\n"))
      << r.out;
}

TEST_F(PullCommand, ControllerNamesOutsideTheReferenceGrammarAreRefused) {
  expectToken("image_name=app&scope=pull", "127.0.0.1:5000/u1/../../x?");
  expectVersion();
  CliResult r = run({"pull", "app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      withoutDatePrefix(r.err),
      "Error parsing reference: \"127.0.0.1:5000/u1/../../x?\" is not a valid repository/tag\n");
  // No reply for images/create is queued, and the request list ends at the version query: the bad
  // name is found before the pull request is sent.
  EXPECT_EQ(engineRequests(), (std::vector<std::string>{"GET /v1.20/version"}));
  EXPECT_EQ(r.out, "");
}

TEST_F(PullCommand, RetriesOnceWithEmptyCredentialsAfter401) {
  expectToken("image_name=app%3A2&scope=pull", "127.0.0.1:5000/u1/app:2");
  expectVersion();
  // Two replies are queued for the same path and are used in order: the first attempt gets the
  // 401, the second gets the stream.
  engine.expect("POST", "/v1.20/images/create",
                EngineReply::json(401, R"({"message":"wrong credentials"})"));
  engine.expect("POST", "/v1.20/images/create", stream({"{\"status\":\"ok\"}\n"}));
  CliResult r = run({"pull", "app:2"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = engine.requests();
  // The three requests are the version query, the refused create and its repetition. Both creates
  // must have the same target, so the retry differs in its credentials and not in what it pulls.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].target, "/v1.20/images/create?fromImage=127.0.0.1%3A5000%2Fu1%2Fapp&tag=2");
  EXPECT_EQ(got[2].target, got[1].target);
  EXPECT_TRUE(got[2].hasHeader("X-Registry-Auth"));
  EXPECT_EQ(got[2].header("X-Registry-Auth"), "");
}

TEST_F(PullCommand, StreamErrorsAndBreaks) {
  struct Case {
    EngineReply reply;
    std::string out, error;
  };
  // The second object stops in the middle and the connection is then dropped. The complete first
  // message must still be printed before the cut is reported as an unexpected EOF.
  EngineReply broken = stream({"{\"status\":\"Pulling\"}\n{\"status\":"});
  broken.hangUp = true;
  Case cases[] = {
      {stream(
           {"{\"status\":\"Pulling\"}\n",
            "{\"error\":\"manifest unknown\",\"errorDetail\":{\"message\":\"manifest unknown\"}}"}),
       "Pulling\n", "Image pull error: manifest unknown\n"},
      {broken, "Pulling\n", "Image pull error: unexpected EOF\n"},
  };
  // Expectations are used up by a run, so each pass queues its own token, version and create
  // replies.
  for (Case& c : cases) {
    expectToken("image_name=app&scope=pull", "127.0.0.1:5000/u1/app");
    expectVersion();
    engine.expect("POST", "/v1.20/images/create", c.reply);
    CliResult r = run({"pull", "app"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(withoutDatePrefix(r.err), c.error);
  }
}

}  // namespace
}  // namespace klumo::testing
