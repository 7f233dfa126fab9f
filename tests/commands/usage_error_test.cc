// Usage errors end in the command's help on standard output and status 0.
#include <gtest/gtest.h>

#include "cli/command.h"
#include "golden.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "support/run_cli.h"

namespace klumo::testing {
namespace {

TEST(UsageError, AttachAlwaysAnswersWithItsHelp) {
  const std::string want = "Attach is currently not supported on Windows.\n\n" + golden("attach");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"attach"}, {"attach", "app1", "--region", "z0", "-i", "inst1"}}) {
    CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
  }
}

// A command whose run function fails the way `fail` says, run through the
// framework with the real wrapper.
struct Wrapped {
  StringWriter out, err;
  shell::Env env;
  std::unique_ptr<shell::Session> session;
  cli::Command root;

  explicit Wrapped(Error fail) {
    env.out.stream = &out;
    env.err.stream = &err;
    env.args = {"klumoctl"};
    session = std::make_unique<shell::Session>(env);
    root.use = "klumoctl <command>";
    root.footer = "footer";
    root.out = &out;
    root.err = &err;
    auto child = std::make_unique<cli::Command>();
    child->use = "thing";
    child->shortText = "Does a thing.";
    child->run = shell::wrapError(
        *session, [fail](cli::Command&, const std::vector<std::string>&) { return fail; });
    root.add(std::move(child));
  }
};

const std::string kThingHelp =
    "Does a thing.\n\nUsage:\n  klumoctl thing [flags]\n\nFlags:\n  -h, --help   help for thing\n\n"
    "footer\n";

TEST(UsageError, MessageEmptyLineAndHelp) {
  Wrapped w(shell::newEvonCliError(shell::kErrUsage, "Missing evon name."));
  EXPECT_FALSE(cli::execute(w.root, {"thing"}));
  EXPECT_EQ(w.out.str(), "Missing evon name.\n\n" + kThingHelp);
  EXPECT_EQ(w.err.str(), "");
}

TEST(UsageError, EmptyMessagePrintsTwoEmptyLines) {
  Wrapped w(shell::newEvonCliError(shell::kErrUsage, ""));
  EXPECT_FALSE(cli::execute(w.root, {"thing"}));
  EXPECT_EQ(w.out.str(), "\n\n" + kThingHelp);
}

TEST(UsageError, OtherErrorsPassThroughUntouched) {
  for (int code : {shell::kErrLocal, shell::kErrBadCredentials, shell::kErrNotLoggedIn}) {
    Wrapped w(shell::newEvonCliError(code, "m", "R"));
    Error err = cli::execute(w.root, {"thing"});
    EXPECT_EQ(err.text(), code == shell::kErrBadCredentials ? "m (Request ID: R)" : "m");
    EXPECT_EQ(w.out.str(), "");
  }
  Wrapped plain(newError("boom"));
  EXPECT_EQ(cli::execute(plain.root, {"thing"}).text(), "boom");
}

}  // namespace
}  // namespace klumo::testing
