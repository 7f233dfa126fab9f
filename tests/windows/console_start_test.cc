// The real program on a console: klumoctl.exe started the way the desktop
// starts it (a console of its own), detached (no console), and ended by a
// console control event during its secret-key prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/windows/wide.h"
#include "support/temp_dir.h"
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

BOOL WINAPI stayAlive(DWORD) { return TRUE; }

// The secret-key prompt reads a typed Ctrl-C as a key, but a Ctrl-C event
// sent by another program (or Ctrl-Break, which no input mode reads as a
// key) ends the program: the console it shares with its shell must get its
// mode back. Needs a console this process shares (windows.console_prompt
// runs it under a terminal); Wine makes none for a process without one.
TEST(ConsolePrompt, AControlEventEndsThePromptWithTheModePutBack) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD before = 0;
  if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &before)) {
    GTEST_SKIP() << "no console here: windows.console_prompt runs this under a terminal";
  }
  ASSERT_NE(before & ENABLE_ECHO_INPUT, 0u);
  SetConsoleCtrlHandler(stayAlive, TRUE);  // this process stays
  testing::TempDir tmp;
  std::wstring env = L"KLUMOCTL_STORE_KEY=0123456789abcdef";
  env += L'\0';
  env += L"LOCALAPPDATA=" + os::windows::toWide(tmp.path()) + L'\0';
  env += L'\0';
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring line = L"\"" + testing::klumoctlExe() + L"\" login -u AK";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(testing::klumoctlExe().c_str(), line.data(), nullptr, nullptr, FALSE,
                             CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi));
  // The prompt is up once the console echoes no more.
  DWORD mode = before;
  for (int i = 0; i < 6000 && (mode & ENABLE_ECHO_INPUT) != 0 &&
                  WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT;
       ++i) {
    GetConsoleMode(in, &mode);
  }
  EXPECT_EQ(mode & ENABLE_ECHO_INPUT, 0u) << "the prompt never switched the console";
  // To every process of the console, this one included (it stays).
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  GetConsoleMode(in, &mode);
  EXPECT_EQ(mode, before);
  SetConsoleMode(in, before);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(in);
  SetConsoleCtrlHandler(stayAlive, FALSE);
}

}  // namespace
}  // namespace klumo
