// push: token, preflight, lookup and tag, the pushed stream, the clean-up.
#include <signal.h>

#include <thread>

#include "commands/image/engine_preflight.h"
#include "image_fixture.h"

namespace klumo::testing {
namespace {

const char* kTarget = "127.0.0.1:5000/u1/app:1.0";

// Most push tests need the same four steps before the part they are about, so the fixture queues
// them together. A test adds its own push and DELETE replies after that.
class PushCommand : public ImageCommandTest {
 protected:
  // The steps up to a successful tag of app:1.0 (image sha256:c58e) as kTarget.
  void expectTagged() {
    expectToken("image_name=app%3A1.0&scope=push", kTarget);
    expectVersion();
    // Exactly one match is what lets the push go on. The id found here, not the name the user
    // typed, is what appears in the path of the tag request.
    engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, R"([{"Id":"sha256:c58e"}])"));
    engine.expect("POST", "/v1.20/images/sha256:c58e/tag", EngineReply::json(201, ""));
  }
};

TEST_F(PushCommand, PushesTheTaggedImageAndRemovesTheTagAgain) {
  expectTagged();
  // The push path holds the repository without its tag, which travels in the query instead. The
  // DELETE path below holds both.
  engine.expect("POST", "/v1.20/images/127.0.0.1:5000/u1/app/push",
                stream({"{\"status\":\"The push refers to repository [127.0.0.1:5000/u1/app]\"}\n",
                        "{\"status\":\"Pushed\",\"progressDetail\":{},\"id\":\"b279\"}\n",
                        "{\"status\":\"1.0: digest: sha256:9c14 size: 527\"}\n"}));
  engine.expect("DELETE", "/v1.20/images/127.0.0.1:5000/u1/app:1.0", EngineReply::json(200, "[]"));

  CliResult r = run({"push", "team/app:1.0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(matches(r.out,
                      "The push refers to repository \\[127.0.0.1:5000/u1/app\\]\n"
                      "\n\x1b\\[1A\x1b\\[2K\rb279: Pushed \r\x1b\\[1B"
                      "1.0: digest: sha256:9c14 size: 527\n"
                      "Push image succeed, total time elapsed " +
                          std::string(kDuration) + ", run `klumoctl image` to view the image.\n"))
      << r.out;
  // The whole order matters: the image can be pushed only once it is tagged, and the tag can be
  // removed only once the push is over. The lookup filter keeps the full team/app:1.0, although
  // the token query had only app:1.0.
  EXPECT_EQ(engineRequests(),
            (std::vector<std::string>{
                "GET /v1.20/version",
                "GET /v1.20/images/json?filter=team%2Fapp%3A1.0",
                "POST /v1.20/images/sha256:c58e/tag?repo=127.0.0.1%3A5000%2Fu1%2Fapp&tag=1.0",
                "POST /v1.20/images/127.0.0.1:5000/u1/app/push?tag=1.0",
                "DELETE /v1.20/images/127.0.0.1:5000/u1/app:1.0?noprune=1",
            }));
  // Index 3 is the push. Its header is built by genDockerAuth, whereas the pull test compares with
  // genDockerAuthForPull.
  EXPECT_EQ(engine.requests()[3].header("X-Registry-Auth"),
            docker::genDockerAuth(kToken, kRegistry));
  EXPECT_EQ(engine.requests()[0].header("User-Agent"), "engine-api-cli-1.0");
  expectNoToken(r);
  // No queued reply may be left over, which also proves that the clean-up request was really sent.
  EXPECT_TRUE(engine.unused().empty());
}

TEST_F(PushCommand, LookupOutcomes) {
  struct Case {
    std::string arg, tokenQuery, list, filter, error;
  };
  // An empty list and a JSON null both count as no match, and two ids are refused as ambiguous. A
  // name without a tag is looked up as latest, but the token query keeps it as typed: ubuntu gives
  // image_name=ubuntu and the filter ubuntu:latest.
  const Case cases[] = {
      {"ubuntu", "image_name=ubuntu&scope=push", "[]", "ubuntu%3Alatest",
       "Invalid docker image name \"ubuntu:latest\" , run `docker images` to find one."},
      {"ubuntu:14.04", "image_name=ubuntu%3A14.04&scope=push", "null", "ubuntu%3A14.04",
       "Invalid docker image name \"ubuntu:14.04\" , run `docker images` to find one."},
      {"app", "image_name=app&scope=push", R"([{"Id":"sha256:1"},{"Id":"sha256:2"}])",
       "app%3Alatest",
       "More than one docker images matched, please specify the docker image name with tag, for "
       "example 'ubuntu:14.04'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    expectToken(c.tokenQuery, kTarget);
    expectVersion();
    engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, c.list));
    // The Engine's request log grows over the passes, so each one counts from where it began: the
    // second starts at 2 and must end at 4.
    size_t before = engine.requests().size();
    CliResult r = run({"push", c.arg});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(withoutDatePrefix(r.err), c.error + "\n");
    auto got = engineRequests();
    ASSERT_EQ(got.size(), before + 2);  // no tag, hence nothing to clean up
    EXPECT_EQ(got.back(), "GET /v1.20/images/json?filter=" + c.filter);
  }
  fake.verify();
}

TEST_F(PushCommand, ShortIdIsTaggedWithoutLookingAtTheList) {
  expectToken("image_name=0123456789ab&scope=push", "127.0.0.1:5000/u1/0123456789ab");
  expectVersion();
  // For a name this empty list would end the command, as in LookupOutcomes. For a twelve-digit id
  // the query is still sent, but its result does not stop the push.
  engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, "[]"));
  engine.expect("POST", "/v1.20/images/0123456789ab/tag", EngineReply::json(201, ""));
  engine.expect("POST", "/v1.20/images/127.0.0.1:5000/u1/0123456789ab/push",
                stream({"{\"status\":\"done\"}\n"}));
  engine.expect("DELETE", "/v1.20/images/127.0.0.1:5000/u1/0123456789ab",
                EngineReply::json(200, "[]"));
  CliResult r = run({"push", "0123456789ab"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto got = engineRequests();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1], "GET /v1.20/images/json?filter=0123456789ab%3Alatest");
  // The target has no tag, and the requests treat that differently: tagging fills in latest, the
  // push sends tag= with nothing after it, and the DELETE path names the repository alone.
  EXPECT_EQ(
      got[2],
      "POST /v1.20/images/0123456789ab/tag?repo=127.0.0.1%3A5000%2Fu1%2F0123456789ab&tag=latest");
  EXPECT_EQ(got[3], "POST /v1.20/images/127.0.0.1:5000/u1/0123456789ab/push?tag=");
}

TEST_F(PushCommand, StreamErrorStillRemovesTheTagAndReportsAFailedRemoval) {
  expectTagged();
  engine.expect("POST", "/v1.20/images/127.0.0.1:5000/u1/app/push",
                stream({"{\"status\":\"Preparing\"}\n",
                        "{\"errorDetail\":{\"message\":\"unauthorized: authentication required\"},"
                        "\"error\":\"unauthorized: authentication required\"}\n"}));
  // The removal fails as well, so this run has two errors to report. The exit status stays 1 and
  // neither message may hide the other.
  engine.expect(
      "DELETE", "/v1.20/images/127.0.0.1:5000/u1/app:1.0",
      EngineReply::json(409, R"({"message":"conflict: unable to remove repository reference"})"));
  CliResult r = run({"push", "app:1.0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Preparing\n");
  // The clean-up's line comes first; the command's error ends with a line
  // break of its own, so the entry adds none.
  std::string cleanup =
      "The tagged docker image deleted failed. You could delete the image by ` docker rmi " +
      std::string(kTarget) + " ` \n";
  // The dot does not match a line break, so the alternative with \n lets the pattern cover both
  // entries.
  ASSERT_TRUE(matches(r.err, "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (.|\n)*"))
      << r.err;
  // Standard error is cut after its first line break, because each entry has a date prefix of its
  // own to strip.
  size_t second = r.err.find('\n') + 1;
  EXPECT_EQ(withoutDatePrefix(r.err.substr(0, second)), cleanup);
  EXPECT_EQ(withoutDatePrefix(r.err.substr(second)),
            "Image push error: unauthorized: authentication required\n");
  // A broken push still has to end with the DELETE, otherwise the temporary name would stay in the
  // user's image list.
  EXPECT_EQ(engineRequests().back(), "DELETE /v1.20/images/127.0.0.1:5000/u1/app:1.0?noprune=1");
  expectNoToken(r);
}

TEST_F(PushCommand, RefusedPushRequestIsTheEnginesErrorAndCleansUp) {
  expectTagged();
  // Here the request itself is refused, before any stream starts. The message therefore begins
  // with "Error response from daemon", not with the "Image push error" used for an error inside
  // the stream.
  engine.expect("POST", "/v1.20/images/127.0.0.1:5000/u1/app/push",
                EngineReply::json(500, R"({"message":"registry unreachable"})"));
  engine.expect("DELETE", "/v1.20/images/127.0.0.1:5000/u1/app:1.0", EngineReply::json(200, "[]"));
  CliResult r = run({"push", "app:1.0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "Error response from daemon: registry unreachable\n");
  // The queued DELETE must have been used, so the clean-up also runs when the push never began.
  EXPECT_TRUE(engine.unused().empty());
}

TEST_F(PushCommand, RefusedTagEndsWithoutCleanUp) {
  expectToken("image_name=app%3A1.0&scope=push", kTarget);
  expectVersion();
  engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, R"([{"Id":"sha256:c58e"}])"));
  engine.expect("POST", "/v1.20/images/sha256:c58e/tag",
                EngineReply::json(500, R"({"message":"tag refused"})"));
  CliResult r = run({"push", "app:1.0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "Error response from daemon: tag refused\n");
  // Version query, lookup and tag, and then nothing more: without a new tag there is nothing to
  // push and nothing to remove.
  EXPECT_EQ(engineRequests().size(), 3u);
}

TEST_F(PushCommand, SilentImageListIsTheDaemonMessage) {
  expectToken("image_name=0123456789ab&scope=push", kTarget);
  expectVersion();
  EngineReply silent = EngineReply::json(200, "[]");
  // Thirty seconds of silence against a limit of 50 milliseconds leaves a wide margin, so a slow
  // machine does not change the outcome.
  silent.silence = std::chrono::seconds(30);
  engine.expect("GET", "/v1.20/images/json", silent);
  // Also for a short id, whose list is otherwise not looked at.
  // The limit made short: the Engine stays silent far longer.
  CliRun quick;
  // The limit sits in the Env, which is reached through a CliRun's customize hook, so the hosts
  // file and the environment are passed by hand here.
  quick.args = {"--hosts_config", hosts, "push", "0123456789ab"};
  quick.env = vars;
  quick.customize = [](shell::Env& e) { e.engineQueryLimit = std::chrono::milliseconds(50); };
  CliResult r = runCli(quick);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), std::string(commands::kDaemonSilent) + "\n");
  // Only the version query and the lookup were sent. A list that never arrives stops even a short
  // id before it is tagged.
  EXPECT_EQ(engineRequests().size(), 2u);
}

// The Engine client refuses the reference when asked to tag it: the preflight
// and the lookup have run, nothing was tagged, so nothing is cleaned up.
TEST_F(PushCommand, ControllerNamesOutsideTheReferenceGrammarAreRefused) {
  // Placed unchanged in the push path, such a name would lead to a different Engine endpoint, so
  // it has to be refused as a reference first.
  expectToken("image_name=app&scope=push", "../../containers/x/kill?");
  expectVersion();
  engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, R"([{"Id":"sha256:c58e"}])"));
  CliResult r = run({"push", "app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      withoutDatePrefix(r.err),
      "Error parsing reference: \"../../containers/x/kill?\" is not a valid repository/tag\n");
  EXPECT_EQ(engineRequests(),
            (std::vector<std::string>{"GET /v1.20/version",
                                      "GET /v1.20/images/json?filter=app%3Alatest"}));
}

TEST_F(PushCommand, TokenRefusalCarriesTheRequestId) {
  // The refusal is queued directly on the controller, because expectToken sets up a token that is
  // granted. The error and desc fields of the body become the two halves of the message.
  fake.expect("GET", "/v1/images/token?image_name=app&scope=push")
      .reply(403, R"({"error":"Forbidden","desc":"no access"})");
  CliResult r = run({"push", "app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "Error Forbidden: no access (Request ID: " + reqId() + ")\n");
  // The token is asked for first, so a refusal there means the Engine is never contacted.
  EXPECT_TRUE(engine.requests().empty());
}

TEST_F(PushCommand, InterruptDuringTheVersionQueryIsTheCancellation) {
  expectToken("image_name=app&scope=push", kTarget);
  EngineReply silent = EngineReply::json(200, "{}");
  silent.silence = std::chrono::seconds(30);
  engine.expect("GET", "/v1.20/version", silent);
  // The thread waits until the version request has reached the Engine, so the signal arrives while
  // the command is waiting for the answer and not before it has started. The signal goes to the
  // test's own process, where the command runs.
  std::thread interrupter([this] {
    while (engine.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(getpid(), SIGINT);
  });
  auto start = std::chrono::steady_clock::now();
  CliResult r = run({"push", "app"});
  // The thread has to be joined before it goes out of scope, since destroying a joinable
  // std::thread ends the program.
  interrupter.join();
  // The Engine would stay silent for 30 seconds. Ending within 4 shows that the interrupt cut the
  // wait short; the steady clock keeps changes of the system time out of the measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "context canceled\n");
}

}  // namespace
}  // namespace klumo::testing
