#include "store/app_data_dir.h"

#include <sys/stat.h>

#include <fstream>

#include "temp_home.h"

namespace klumo {
namespace {

using AppDataDir = testing::TempHome;

mode_t modeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST_F(AppDataDir, ChoosesTheFolderFromTheEnvironmentInOrder) {
  struct Case {
    std::map<std::string, std::string> vars;  // values relative to root
    std::string want;
  };
  const Case cases[] = {
      {{{"LOCALAPPDATA", "/local"}, {"APPDATA", "/roaming"}, {"HOME", "/home"}},
       "/local/KlumoCtl/conf"},
      {{{"LOCALAPPDATA", ""}, {"APPDATA", "/roaming"}, {"HOME", "/home"}},
       "/roaming/KlumoCtl/conf"},
      {{{"HOME", "/home"}, {"HOMEDRIVE", "/drive"}, {"HOMEPATH", "/path"}}, "/home/.klumoctl"},
      {{{"HOME", ""}, {"HOMEDRIVE", "/drive"}, {"HOMEPATH", "/path"}}, "/drive/path/.klumoctl"},
  };
  for (const Case& c : cases) {
    vars.clear();
    for (const auto& [k, v] : c.vars) {
      // HOMEPATH is joined to HOMEDRIVE as it is, so only the drive gets the root.
      vars[k] = v.empty() || k == "HOMEPATH" ? v : root + v;
    }
    auto dir = store::GetAppDataDir(getenv(), "KlumoCtl");
    ASSERT_TRUE(dir.ok()) << dir.err.text();
    EXPECT_EQ(dir.value, root + c.want);
    if (KLUMO_TEST_POSIX) {
      EXPECT_EQ(modeOf(dir.value), 0700u) << c.want;
    }
  }
}

TEST_F(AppDataDir, MissingParentsAreCreatedPrivate) {
  vars["LOCALAPPDATA"] = root + "/a/b";
  auto dir = store::GetAppDataDir(getenv(), "klumoctl");
  ASSERT_TRUE(dir.ok()) << dir.err.text();
  if (!KLUMO_TEST_POSIX) return;
  EXPECT_EQ(modeOf(root + "/a/b"), 0700u);
  EXPECT_EQ(modeOf(root + "/a/b/klumoctl"), 0700u);
}

TEST_F(AppDataDir, AFileInThePlaceOfTheFolderIsReportedWithThePath) {
  vars["HOME"] = root;
  std::ofstream(root + "/.klumoctl") << "not a folder";
  auto dir = store::GetAppDataDir(getenv(), "klumoctl");
  EXPECT_EQ(dir.value, root + "/.klumoctl");
  EXPECT_EQ(dir.err.text(), "mkdir " + root + "/.klumoctl: not a directory");
}

TEST_F(AppDataDir, SetHiddenFileNeedsAnExistingPath) {
  EXPECT_FALSE(store::SetHiddenFile(root));
  EXPECT_EQ(store::SetHiddenFile(root + "/none").text(),
            "stat " + root + "/none: no such file or directory");
}

}  // namespace
}  // namespace klumo
