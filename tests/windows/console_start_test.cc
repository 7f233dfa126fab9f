// The console-start check of the real program: klumoctl.exe started the way
// the desktop starts it (a console of its own), and detached (no console).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "windows/program_run.h"

namespace klumo {
namespace {

using testing::Ran;

Ran start(DWORD flags, const std::wstring& args) {
  return testing::runProgram(testing::klumoctlExe(), args, flags);
}

TEST(ConsoleStart, FromTheDesktopTheProgramOnlySaysWhereToRunIt) {
  Ran r = start(CREATE_NEW_CONSOLE, L"--version");
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "This is a command line tool\n\nYou need to open cmd.exe and run it from there.\n");
  EXPECT_GE(r.seconds, 4.9);
}

TEST(ConsoleStart, WithoutAConsoleTheProgramRuns) {
  Ran r = start(DETACHED_PROCESS, L"--version");
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.out, "Kelto lumo command-line tool, version:  UNKNOW\n");
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.seconds, 4.0);
}

}  // namespace
}  // namespace klumo
