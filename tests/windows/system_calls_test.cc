// The Windows calls behind the platform layer, checked against the system
// itself (GetFileAttributesW, SetEnvironmentVariableW).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/environment.h"
#include "os/files.h"
#include "os/windows/wide.h"
#include "store/app_data_dir.h"
#include "support/temp_dir.h"

namespace klumo {
namespace {

DWORD attributes(const std::string& path) {
  return GetFileAttributesW(os::windows::toWide(path).c_str());
}

TEST(WindowsStoreFolder, TheHomeFormIsMarkedHiddenTheOthersAreNot) {
  testing::TempDir tmp;
  struct Case {
    std::string var, value, folder;
    bool hidden;
  };
  const std::string& t = tmp.path();
  const Case cases[] = {
      {"LOCALAPPDATA", t + "/本地", t + "/本地/klumoctl/conf", false},
      {"APPDATA", t + "/roaming", t + "/roaming/klumoctl/conf", false},
      {"HOME", t + "/张三", t + "/张三/.klumoctl", true},
      {"HOMEDRIVE", t, t + "\\Users\\Zoë/.klumoctl", true},
  };
  for (const Case& c : cases) {
    store::Getenv getenv = [&](const std::string& name) -> std::string {
      if (name == c.var) return c.value;
      if (c.var == "HOMEDRIVE" && name == "HOMEPATH") return "\\Users\\Zoë";
      return "";
    };
    auto dir = store::GetAppDataDir(getenv, "klumoctl");
    ASSERT_TRUE(dir.ok()) << dir.err.text();
    EXPECT_EQ(dir.value, c.folder);
    DWORD a = attributes(c.folder);
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES) << c.folder;
    EXPECT_EQ((a & FILE_ATTRIBUTE_HIDDEN) != 0, c.hidden) << c.folder;
  }
  // Marking twice changes nothing; the folder stays a folder.
  EXPECT_FALSE(os::setHidden(t + "/张三/.klumoctl"));
  EXPECT_NE(attributes(t + "/张三/.klumoctl") & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(WindowsEnvironment, VariablesAreReadInFullUnicodeAndUnsetIsNotEmpty) {
  SetEnvironmentVariableW(L"KLUMO_TEST_HOME", L"C:\\Users\\张三");
  SetEnvironmentVariableW(L"KLUMO_TEST_EMPTY", L"");
  SetEnvironmentVariableW(L"KLUMO_TEST_UNSET", nullptr);
  EXPECT_EQ(os::getenv("KLUMO_TEST_HOME"), std::optional<std::string>("C:\\Users\\张三"));
  EXPECT_EQ(os::getenv("KLUMO_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(os::getenv("KLUMO_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace klumo
