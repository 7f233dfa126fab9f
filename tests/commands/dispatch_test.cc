// Failures of dispatch and flag parsing, as the user sees them.
#include <gtest/gtest.h>

#include "golden.h"
#include "support/run_cli.h"

namespace klumo::testing {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string error;  // after the date prefix
};

void expectFailure(const Case& c) {
  SCOPED_TRACE(::testing::PrintToString(c.args));
  CliResult r = runCli(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The entry ends the line unless the text already did.
  EXPECT_EQ(withoutDatePrefix(r.err), c.error.ends_with("\n") ? c.error : c.error + "\n");
}

TEST(Dispatch, UnknownCommandsWithSuggestions) {
  const Case cases[] = {
      {{"exec"}, "unknown command \"exec\" for \"klumoctl\"\n\nDid you mean this?\n\tattach\n"},
      {{"history"},
       "unknown command \"history\" for \"klumoctl\"\n\nDid you mean this?\n\tdeploy\n"},
      {{"unreg"},
       "unknown command \"unreg\" for \"klumoctl\"\n\nDid you mean "
       "this?\n\tunregister\n\tunregister\n"},
      {{"reg"},
       "unknown command \"reg\" for \"klumoctl\"\n\nDid you mean "
       "this?\n\tlog\n\tregion\n\tregister\n"
       "\tregister\n"},
      {{"Region"}, "unknown command \"Region\" for \"klumoctl\"\n\nDid you mean this?\n\tregion\n"},
      {{"VERSIONS", "app"},
       "unknown command \"VERSIONS\" for \"klumoctl\"\n\nDid you mean this?\n\trelease\n"},
      {{"hlep"}, "unknown command \"hlep\" for \"klumoctl\"\n"},
      {{"zzzzzz"}, "unknown command \"zzzzzz\" for \"klumoctl\"\n"},
      // Flags before the word do not hide it; an unknown one eats the next word.
      {{"--local", "exec"},
       "unknown command \"exec\" for \"klumoctl\"\n\nDid you mean this?\n\tattach\n"},
      {{"--bogus", "x", "exec"},
       "unknown command \"exec\" for \"klumoctl\"\n\nDid you mean this?\n\tattach\n"},
  };
  for (const Case& c : cases) expectFailure(c);
}

TEST(Dispatch, FlagErrors) {
  const Case cases[] = {
      {{"list", "-v"}, "unknown shorthand flag: 'v' in -v"},
      {{"list", "--bogus"}, "unknown flag: --bogus"},
      {{"list", "--bogus=1"}, "unknown flag: --bogus"},
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"deploy", "-ax"}, "unknown shorthand flag: 'x' in -ax"},
      {{"release", "-dz", "app"}, "unknown shorthand flag: 'z' in -dz"},
      {{"deploy", "-xa"}, "unknown shorthand flag: 'x' in -xa"},
      {{"deploy", "--region"}, "flag needs an argument: --region"},
      {{"deploy", "-r"}, "flag needs an argument: 'r' in -r"},
      {{"deploy", "-ar"}, "flag needs an argument: 'r' in -r"},
      {{"deploy", "---x"}, "bad flag syntax: ---x"},
      {{"deploy", "--=x"}, "bad flag syntax: --=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"deploy", "--expect", "abc"},
       "invalid argument \"abc\" for --expect: strconv.ParseUint: parsing \"abc\": invalid syntax"},
      {{"deploy", "--expect=abc"},
       "invalid argument \"abc\" for --expect=abc: strconv.ParseUint: parsing \"abc\": invalid "
       "syntax"},
      {{"deploy", "-e", "-1"},
       "invalid argument \"-1\" for e: strconv.ParseUint: parsing \"-1\": invalid syntax"},
      {{"deploy", "-e5x"},
       "invalid argument \"5x\" for e5x: strconv.ParseUint: parsing \"5x\": invalid syntax"},
      {{"deploy", "-ae=1.5"},
       "invalid argument \"1.5\" for e=1.5: strconv.ParseUint: parsing \"1.5\": invalid syntax"},
      {{"log", "--size", "18446744073709551616"},
       "invalid argument \"18446744073709551616\" for --size: strconv.ParseUint: parsing "
       "\"18446744073709551616\": value out of range"},
      {{"attach", "--local=maybe"},
       "invalid argument \"maybe\" for --local=maybe: strconv.ParseBool: parsing \"maybe\": "
       "invalid syntax"},
      {{"list", "-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
  };
  for (const Case& c : cases) expectFailure(c);
}

// The endpoint flags belong to every command, before or after its name.
TEST(Dispatch, HiddenFlagsAreAcceptedAnywhere) {
  const std::string attached =
      "Attach is currently not supported on Windows.\n\n" + golden("attach");
  const std::vector<std::vector<std::string>> invocations = {
      {"--local", "attach"},
      {"attach", "--local"},
      {"--hosts_config", "hosts.json", "attach"},
      {"attach", "--hosts_config=hosts.json"},
      {"--local", "--hosts_config", "h", "attach", "-r", "z0", "--", "-x"},
  };
  for (const auto& args : invocations) {
    CliResult r = runCli(args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, attached);
    EXPECT_EQ(r.err, "");
  }
  // A value-taking flag before the command word takes that word as its value,
  // which leaves the root with nothing to run but its help.
  EXPECT_EQ(runCli({"--hosts_config", "attach"}).out, golden("root"));
}

TEST(Dispatch, OnlyTheFirstWordCanFailToNameACommand) {
  CliResult r = runCli({"attach", "exec", "nothing", "-", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Words after "--" are never looked at for a command.
  EXPECT_EQ(runCli({"--", "exec"}).out, golden("root"));
}

// Started from the desktop rather than a console: only the hint, for five
// seconds, whatever the words; nothing is parsed, nothing else is written.
TEST(Dispatch, StartedFromTheDesktopOnlySaysWhereToRunIt) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--version"}, {"login", "-u", "AK", "-p", "SK"}, {"nosuch"}}) {
    std::vector<std::chrono::milliseconds> waits;
    CliRun run;
    run.args = args;
    run.customize = [&](shell::Env& env) {
      env.startedFromDesktop = true;
      env.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); };
    };
    CliResult r = runCli(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "This is a command line tool\n\nYou need to open cmd.exe and run it from there.\n");
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(5)});
  }
}

}  // namespace
}  // namespace klumo::testing
