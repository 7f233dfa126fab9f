#include "windows/program_run.h"

#include <gtest/gtest.h>

#include "os/windows/wide.h"
#include "support/temp_dir.h"

namespace klumo::testing {

namespace {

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

}  // namespace

Ran runProgram(const std::wstring& exe, const std::wstring& args, DWORD flags,
               const std::wstring* environment) {
  TempDir tmp;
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
  std::wstring line = L"\"" + exe + L"\" " + args;
  void* env = nullptr;
  if (environment != nullptr) {
    flags |= CREATE_UNICODE_ENVIRONMENT;
    env = const_cast<wchar_t*>(environment->c_str());
  }
  PROCESS_INFORMATION pi{};
  Ran r;
  ULONGLONG begin = GetTickCount64();
  EXPECT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, flags, env, nullptr,
                             &si, &pi));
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

std::wstring klumoctlExe() { return os::windows::toWide(KLUMO_BINARY_DIR "/bin/klumoctl.exe"); }

}  // namespace klumo::testing
