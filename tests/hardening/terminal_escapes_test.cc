// A hostile or broken controller writes escape sequences, bells and carriage
// returns, and characters that reorder or hide part of a line, into the
// texts it sends. klumoctl, run as a user runs it, shows them
// made visible when its output is a terminal, and passes them byte for byte
// when its output is a pipe.
#include <gtest/gtest.h>

#include "support/fake_controller.h"
#include "support/lumod_process.h"
#include "support/run_cli.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace klumo::testing {
namespace {

TEST(HostileController, ControlCharactersAreVisibleOnATerminalOnly) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string method, target;
    int status;
    std::string body;
    std::string pipeOut, terminalOut;  // standard output
    std::string pipeErr, terminalErr;  // standard error after the date, "ID" for the request id
  } cases[] = {
      {"a table",
       {"list"},
       "GET",
       "/v1/evons",
       200,
       R"([{"name":"app\u001b[31m","mode":"PUBLIC","desc":"\u001b]52;c;SGVsbG8=\u0007 ok\rFAKE"}])",
       "Name          Mode        Desc\n"
       "app\x1b[31m      PUBLIC      \x1b]52;c;SGVsbG8=\x07 ok\rFAKE\n",
       "Name          Mode        Desc\n"
       "app^[[31m      PUBLIC      ^[]52;c;SGVsbG8=^G ok^MFAKE\n",
       "",
       ""},
      // A name that displays reversed, a description with a hidden character.
      {"text that reorders or hides part of a line",
       {"list"},
       "GET",
       "/v1/evons",
       200,
       R"([{"name":"app\u202egnp.exe","mode":"PUBLIC","desc":"pay\u200bpal \u2066x\u2069\ufeff"}])",
       "Name             Mode        Desc\n"
       "app\u202egnp.exe      PUBLIC      pay\u200bpal \u2066x\u2069\ufeff\n",
       "Name             Mode        Desc\n"
       "app<U+202E>gnp.exe      PUBLIC      pay<U+200B>pal <U+2066>x<U+2069><U+FEFF>\n",
       "",
       ""},
      {"an error word and description",
       {"region"},
       "GET",
       "/v1/regions",
       400,
       R"({"error":"bad\u0007","desc":"see \u001b[8mhidden \u009b2J"})",
       "",
       "",
       "Error bad\x07: see \x1b[8mhidden \u009b2J (Request ID: ID)\n",
       "Error bad^G: see ^[[8mhidden ^[[2J (Request ID: ID)\n"},
      // Sent as JSON but not an object: the whole body is the error text.
      {"a body that is not JSON",
       {"flavor"},
       "GET",
       "/v1/flavors",
       502,
       "<html>\x1b[2J\r</html>",
       "",
       "",
       "Error <html>\x1b[2J\r</html>: <html>\x1b[2J\r</html> (Request ID: ID)\n",
       "Error <html>^[[2J^M</html>: <html>^[[2J^M</html> (Request ID: ID)\n"},
  };
  TempDir home;
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      FakeController fake;
      fake.expect(c.method, c.target).reply(c.status, c.body);
      std::vector<std::string> argv = {LumodProcess::klumoctlPath(), "--hosts_config",
                                       fake.writeHostsConfig(home.path())};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      std::map<std::string, std::string> env = {
          {"HOME", home.path()}, {"KLUMOCTL_ACCESS_KEY", "AK"}, {"KLUMOCTL_SECRET_KEY", "SK"}};
      ProcessResult r = terminal ? runOnTerminals(argv, env) : runProcess(argv, env);
      std::string err = withoutDatePrefix(r.err);
      auto got = fake.received();
      if (!got.empty()) {
        std::string id = got[0].header("X-Reqid");
        if (auto at = err.find(id); !id.empty() && at != std::string::npos)
          err.replace(at, id.size(), "ID");
      }
      EXPECT_EQ(r.out, terminal ? c.terminalOut : c.pipeOut)
          << c.what << (terminal ? " on a terminal" : " in a pipe");
      EXPECT_EQ(err, terminal ? c.terminalErr : c.pipeErr)
          << c.what << (terminal ? " on a terminal" : " in a pipe");
    }
  }
}

}  // namespace
}  // namespace klumo::testing
