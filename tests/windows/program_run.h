// A Windows program started as another program starts it, its standard
// output and error caught in files.
#pragma once

#include <windows.h>

#include <string>

namespace klumo::testing {

struct Ran {
  DWORD status = 0;
  std::string err, out;
  double seconds = 0;
};

// Runs `exe` with the command line `"exe" args` and the creation `flags`
// (CREATE_NEW_CONSOLE, DETACHED_PROCESS), waiting up to a minute.
// `environment`: a block of "NAME=value\0" strings ending in "\0"; nullptr
// passes this process's own.
Ran runProgram(const std::wstring& exe, const std::wstring& args, DWORD flags,
               const std::wstring* environment = nullptr);

// klumoctl.exe of this build.
std::wstring klumoctlExe();

}  // namespace klumo::testing
