// klumoctl.exe run as a Windows user runs it: a folder named in every form
// the user may type it (a drive path, with a trailing backslash, in the
// verbatim form, deeper than 260 characters), an Engine pipe that is not
// there in both address forms, logout over a folder, and an installation
// unpacked under a folder outside the ANSI code page, whose time-zone
// database must still be found.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "os/files.h"
#include "os/windows/wide.h"
#include "support/fake_controller.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "windows/program_run.h"

namespace klumo {
namespace {

using os::windows::toWide;

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A copy of the installation (the exe, and the time-zone database beside its
// bin folder) under `top`.
void copyInstallation(const std::string& top) {
  ASSERT_FALSE(os::mkdirAll(top + "\\bin", 0700));
  ASSERT_FALSE(os::mkdirAll(top + "\\share\\tzdata", 0700));
  ASSERT_TRUE(CopyFileW(testing::klumoctlExe().c_str(), toWide(top + "\\bin\\klumoctl.exe").c_str(),
                        FALSE));
  const std::string tzdata = KLUMO_BINARY_DIR "/share/tzdata/";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(toWide(tzdata + "*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring name = found.cFileName;
    ASSERT_TRUE(CopyFileW((toWide(tzdata) + name).c_str(),
                          (toWide(top + "\\share\\tzdata\\") + name).c_str(), FALSE));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

TEST(AsAUserTypesIt, PathsPipesLogoutAndTheTimeZoneFolder) {
  testing::TempDir tmp;
  const std::string t = backslashed(tmp.path());
  const std::string app = t + "\\app";
  ASSERT_FALSE(os::mkdirAll(app, 0700));
  // Deeper than any plain path may be: three folders of 100 characters.
  std::string deep = t;
  for (char c : {'a', 'b', 'c'}) deep += "\\" + std::string(100, c);
  ASSERT_FALSE(os::mkdirAll(deep, 0700));
  // The credential file's place taken by a folder.
  const std::string appData = t + "\\appdata";
  ASSERT_FALSE(os::mkdirAll(appData + "\\klumoctl\\conf\\.digestauth", 0700));
  const std::string install = t + "\\Ünï 张三\\kl";
  copyInstallation(install);

  testing::FakeController fake;
  const std::string hosts = fake.writeHostsConfig(tmp.path());
  const std::string token =
      R"({"image_name":"127.0.0.1:5000/u1/app1:1.0","registry_address":"127.0.0.1:5000","token":"t"})";
  const std::string pipe = "klumo-no-engine-" + std::to_string(GetCurrentProcessId());

  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string dockerHost;
    std::string exe;  // empty: this build's klumoctl.exe
    DWORD status;
    std::string out;  // the first line of standard output
    std::string err;  // standard error, without its date
  };
  const std::vector<Case> cases = {
      {"a drive path",
       {"release", "--mkconfig", app},
       "",
       "",
       0,
       "write default spec to " + app + "\\lumo.yaml",
       ""},
      {"a trailing backslash",
       {"release", "--mkconfig", app + "\\"},
       "",
       "",
       0,
       "write default spec to " + app + "\\lumo.yaml",
       ""},
      {"forward slashes",
       {"release", "--mkconfig", tmp.path() + "/app"},
       "",
       "",
       0,
       "write default spec to " + app + "\\lumo.yaml",
       ""},
      {"the verbatim form",
       {"release", "--mkconfig", "\\\\?\\" + app},
       "",
       "",
       0,
       "write default spec to \\\\?\\" + app + "\\lumo.yaml",
       ""},
      {"the verbatim form read back",
       {"release", "--config", "\\\\?\\" + app},
       "",
       "",
       0,
       "Use the config file of \\\\?\\" + app + "\\lumo.yaml",
       ""},
      {"a path over 260 characters",
       {"release", "--mkconfig", deep},
       "",
       "",
       0,
       "write default spec to " + deep + "\\lumo.yaml",
       ""},
      {"a path over 260 characters read back",
       {"release", "--config", deep},
       "",
       "",
       0,
       "Use the config file of " + deep + "\\lumo.yaml",
       ""},
      {"no pipe at the usual address form",
       {"push", "app1:1.0"},
       "npipe:////./pipe/" + pipe,
       "",
       1,
       "",
       "Cannot connect to the Docker daemon at npipe:////./pipe/" + pipe +
           ". Is the docker daemon running?\n"},
      {"no pipe at the short address form",
       {"push", "app1:1.0"},
       "npipe://./pipe/" + pipe,
       "",
       1,
       "",
       "Cannot connect to the Docker daemon at npipe://./pipe/" + pipe +
           ". Is the docker daemon running?\n"},
      {"logout over a folder",
       {"logout"},
       "",
       "",
       1,
       "",
       "remove " + appData + "/klumoctl/conf/.digestauth: is a directory\n"},
      {"the time zones of an installation under Ünï 张三",
       {"log", "app1", "v1", "--region", "z0", "--from", "20261231000000"},
       "",
       install + "\\bin\\klumoctl.exe",
       0,
       "",
       ""},
  };
  fake.expect("POST", "/v1/evons/you-evon-name/releases").reply(200);
  fake.expect("POST", "/v1/evons/you-evon-name/releases").reply(200);
  fake.expect("GET", "/v1/images/token?image_name=app1%3A1.0&scope=push").reply(200, token);
  fake.expect("GET", "/v1/images/token?image_name=app1%3A1.0&scope=push").reply(200, token);
  // 2026-12-31 00:00 in Asia/Shanghai, the tool's zone for log times.
  fake.expect("GET",
              "/v1/evons/app1/releases/v1/regions/z0/logs/search?from=1798646400000&instance_id=&"
              "keyword=&size=100&to=&type=")
      .reply(200, R"({"records":null})");

  for (const Case& c : cases) {
    std::wstring args = L"--hosts_config \"" + toWide(hosts) + L"\"";
    for (const std::string& a : c.args) {
      // A closing backslash would escape the closing quote.
      std::wstring w = toWide(a);
      args += L" \"" + w + (w.back() == L'\\' ? L"\\" : L"") + L"\"";
    }
    std::wstring env = L"KLUMOCTL_ACCESS_KEY=AK";
    env += L'\0';
    env += L"KLUMOCTL_SECRET_KEY=SK";
    env += L'\0';
    env += L"LOCALAPPDATA=" + toWide(appData) + L'\0';
    if (!c.dockerHost.empty()) env += L"DOCKER_HOST=" + toWide(c.dockerHost) + L'\0';
    // What a process needs of the system's own settings.
    for (const wchar_t* name : {L"SystemRoot", L"PATH", L"TEMP"}) {
      wchar_t value[32768];
      DWORD n = GetEnvironmentVariableW(name, value, 32768);
      if (n > 0 && n < 32768) env += std::wstring(name) + L"=" + value + L'\0';
    }
    env += L'\0';
    const std::wstring exe = c.exe.empty() ? testing::klumoctlExe() : toWide(c.exe);
    testing::Ran r = testing::runProgram(exe, args, 0, &env);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_EQ(firstLine(r.out), c.out) << c.what;
    EXPECT_EQ(testing::withoutDatePrefix(r.err), c.err) << c.what;
  }
  // Both spec files are where the commands said.
  EXPECT_TRUE(os::readFile(app + "\\lumo.yaml").ok());
  EXPECT_TRUE(os::readFile(deep + "\\lumo.yaml").ok());
  fake.verify();
  // The temporary folder's clean-up knows no verbatim paths.
  EXPECT_FALSE(os::removeFile(deep + "\\lumo.yaml"));
  for (int level = 0; level < 3; ++level) {
    EXPECT_TRUE(RemoveDirectoryW(os::windows::nativePath(deep).c_str())) << deep;
    deep.resize(deep.find_last_of('\\'));
  }
}

}  // namespace
}  // namespace klumo
