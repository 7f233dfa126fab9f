// The console-start check of the real program: klumoctl.exe started the way
// the desktop starts it (a console of its own), and detached (no console).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/windows/wide.h"
#include "support/temp_dir.h"

namespace klumo {
namespace {

struct Ran {
  DWORD status = 0;
  std::string err, out;
  double seconds = 0;
};

std::string slurp(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
    out.append(buf, n);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return out;
}

// Runs klumoctl.exe ARGS with `flags` (CREATE_NEW_CONSOLE, DETACHED_PROCESS),
// its standard output and error going to files.
Ran start(DWORD flags, const std::wstring& args) {
  testing::TempDir tmp;
  std::wstring outPath = os::windows::toWide(tmp.path() + "/out"),
               errPath = os::windows::toWide(tmp.path() + "/err");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = err;
  std::wstring exe = os::windows::toWide(KLUMO_BINARY_DIR "/bin/klumoctl.exe");
  std::wstring line = L"\"" + exe + L"\" " + args;
  PROCESS_INFORMATION pi{};
  Ran r;
  ULONGLONG begin = GetTickCount64();
  EXPECT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  r.seconds = static_cast<double>(GetTickCount64() - begin) / 1000;
  GetExitCodeProcess(pi.hProcess, &r.status);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(out);
  CloseHandle(err);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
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
