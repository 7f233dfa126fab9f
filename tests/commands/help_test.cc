// Help and version output of the whole command tree.
#include <gtest/gtest.h>

#include "golden.h"
#include "shell/build_settings.h"
#include "support/run_cli.h"

namespace klumo::testing {
namespace {

// Each name is used both as a command-line word and as the name of the golden file with its help,
// so a new entry here needs a file of the same name.
const char* const kCommands[] = {"apply",    "attach",     "deploy", "flavor",   "image",
                                 "instance", "list",       "log",    "login",    "logout",
                                 "pull",     "push",       "region", "register", "release",
                                 "unapply",  "unregister", "help"};

TEST(Help, RootHelpForEveryWayOfAskingForIt) {
  // Flags without a command count as asking for help too. The test does not create x.json, so root
  // help must not depend on reading the hosts file.
  const std::vector<std::vector<std::string>> invocations = {
      {}, {"--help"}, {"-h"}, {"help"}, {"--local"}, {"--hosts_config", "x.json"}};
  for (const auto& args : invocations) {
    SCOPED_TRACE(::testing::PrintToString(args));
    CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, golden("root"));
    EXPECT_EQ(r.err, "");
  }
}

TEST(Help, EveryCommandByHelpCommandAndByFlag) {
  for (const char* name : kCommands) {
    SCOPED_TRACE(name);
    const std::string want = golden(name);
    // The last form puts a root flag before the command and a stray word after it; -h must still
    // win over running the command.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"help", name}, {name, "-h"}, {name, "--help"}, {"--local", name, "x", "-h"}}) {
      CliResult r = runCli(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, want);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Help, HiddenEndpointFlagsAreInNoHelp) {
  for (const char* name : kCommands) {
    std::string out = runCli({"help", name}).out;
    // Looks for the bare word, not the flag, so a command's help text that merely mentions "local"
    // fails here as well.
    EXPECT_EQ(out.find("local"), std::string::npos) << name;
    EXPECT_EQ(out.find("hosts_config"), std::string::npos) << name;
  }
  // The vector type is spelled out because runCli also takes a CliRun, which empty braces could
  // mean just as well.
  EXPECT_EQ(runCli(std::vector<std::string>{}).out.find("--local"), std::string::npos);
}

TEST(Help, UnknownTopicGoesToStandardErrorWithTheRootUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string head;
  };
  // "Region" differs from a real command only by its capital, so topics are matched by case. All
  // the words given are listed in the message, not just the first.
  const Case cases[] = {
      {{"help", "nope"}, "Unknown help topic [`nope`]."},
      {{"help", "Region", "x"}, "Unknown help topic [`Region` `x`]."},
      // A word that cannot stand in back-quotes is quoted instead.
      {{"help", "a`b", "c\nd"}, "Unknown help topic [\"a`b\" \"c\\nd\"]."},
  };
  for (const Case& c : cases) {
    CliResult r = runCli(c.args);
    // An unknown topic is still not a failure: the status is 0, and only the output stream tells
    // it from real help.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.head + "\n" + rootUsage());
  }
}

TEST(Help, ExtraWordsAfterAHelpTopicAreIgnored) {
  EXPECT_EQ(runCli({"help", "deploy", "extra"}).out, golden("deploy"));
}

TEST(Help, VersionFlag) {
  const std::string want =
      "Kelto lumo command-line tool, version:  " + shell::settings::version() + "\n";
  for (const char* flag : {"--version", "-v", "--version=true"}) {
    CliResult r = runCli({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want) << flag;
    EXPECT_EQ(r.err, "");
  }
  // An explicit false leaves the run as if no flag had been given, which means root help.
  EXPECT_EQ(runCli({"--version=false"}).out, golden("root"));
}

// Started with arguments, the tool is named by argv[0] exactly; a name with
// a blank is cut there wherever the command's name is meant.
TEST(Help, ArgvZeroNamesTheTool) {
  CliRun run;
  run.argv0 = "C:\\Program Files\\Kelto\\klumoctl.exe";
  run.args = {"--help"};
  std::string want = golden("root");
  // Changes only the first match, so the patterns carry enough context to hit the right line. If
  // the text is missing, find returns npos and std::string::replace throws, so a changed golden
  // file cannot go unnoticed.
  auto replace = [](std::string& s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
  };
  // The usage line keeps the whole path, while "help for" takes the name only up to the blank,
  // giving "C:\Program".
  replace(want, "  klumoctl <command>", "  C:\\Program Files\\Kelto\\klumoctl.exe <command>");
  replace(want, "help for klumoctl", "help for C:\\Program");
  EXPECT_EQ(runCli(run).out, want);

  run.args = {"deploy", "-h"};
  want = golden("deploy");
  // For a subcommand it is the usage line that has the cut name; the examples below it show the
  // whole path.
  replace(want, "  klumoctl deploy [flags]", "  C:\\Program deploy [flags]");
  for (const char* line : {"  klumoctl deploy <evon> --all", "  klumoctl deploy <evon> --id",
                           "  klumoctl deploy <evon> <verstr>"}) {
    std::string l = line;
    // Skips ten characters, the two leading blanks and the eight of "klumoctl", so that " deploy
    // <evon> --all" and the like follow the path.
    replace(want, l, "  C:\\Program Files\\Kelto\\klumoctl.exe" + l.substr(10));
  }
  EXPECT_EQ(runCli(run).out, want);

  // Without arguments the name is klumoctl, whatever argv[0] says.
  run.args = {};
  EXPECT_EQ(runCli(run).out, golden("root"));
}

TEST(Help, ExamplesAreAlignedBeforeTheNameIsPutIn) {
  CliRun run;
  run.argv0 = "/usr/local/bin/klumoctl-dev";
  run.args = {"release", "-h"};
  std::string out = runCli(run).out;
  // The padding was worked out with the name left out, so a longer name moves each description by
  // the same amount and the columns still line up.
  EXPECT_NE(out.find("Examples:\n"
                     "  /usr/local/bin/klumoctl-dev release <evon>                 list releases\n"
                     "  /usr/local/bin/klumoctl-dev release <evon> <version>       view release\n"),
            std::string::npos)
      << out;
}

TEST(Help, LoginLongTextNamesTheTool) {
  CliRun run;
  run.argv0 = "./kl";
  run.args = {"login", "--help"};
  const std::string head =
      "you can login with Access Key and Secret Key:\n"
      "    ./kl -u <access key> -p <secret key>\n";
  EXPECT_EQ(runCli(run).out.substr(0, head.size()), head);
}

// Flag storage and names belong to one run: nothing carries over to the next.
TEST(Help, RunsInOneProcessShareNothing) {
  // The order matters: a version flag left set by this run would make the next one print the
  // version instead of help.
  EXPECT_EQ(runCli({"--version"}).status, 0);
  EXPECT_EQ(runCli({"--help"}).out, golden("root"));
  CliRun other;
  other.argv0 = "/elsewhere/kl";
  other.args = {"-h"};
  EXPECT_NE(runCli(other).out.find("help for /elsewhere/kl"), std::string::npos);
  // Repeats the default name after a run under another one, to catch a name kept in global state.
  EXPECT_EQ(runCli({"-h"}).out, golden("root"));
}

}  // namespace
}  // namespace klumo::testing
