// The credentials stay private to their owner whatever the umask: the store
// folder is 0700 and the file 0600 even under umask 000, also when an older
// file was left readable by everyone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace klumo::testing {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class PermissiveUmask : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ::umask(0); }
  void TearDown() override { ::umask(saved_); }
  mode_t saved_ = 022;
};

TEST_F(PermissiveUmask, CredentialFolderAndFileArePrivate) {
  struct Case {
    const char* var;     // the variable that places the store
    const char* folder;  // the store folder below it
    bool oldOpenFile;    // a world-readable file is already there
  } cases[] = {
      {"HOME", ".klumoctl", false},
      {"HOME", ".klumoctl", true},
      {"LOCALAPPDATA", "klumoctl/conf", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path base = fs::path(dir.path()) / "base";
    const fs::path folder = base / c.folder;
    if (c.oldOpenFile) {
      fs::create_directories(folder);
      std::ofstream(folder / ".digestauth") << "old";
      fs::permissions(folder / ".digestauth", fs::perms::all);
      fs::permissions(folder, fs::perms::owner_all);
    }
    std::ofstream(dir.path() + "/hosts.json") << R"({"lumo-controller": "http://127.0.0.1:1"})";
    std::map<std::string, std::string> env = {{"HOME", dir.path() + "/home"},
                                              {"KLUMOCTL_STORE_KEY", "0123456789abcdef"}};
    env[c.var] = base.string();
    CliResult r = runCli({"--hosts_config", dir.path() + "/hosts.json", "login", "AK", "SK"}, env);
    ASSERT_EQ(r.status, 0) << c.var << ": " << r.err;
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(folder / ".digestauth"), 0600u) << folder;
    // Folders the store made above its own are private too.
    for (fs::path p = folder.parent_path(); p != base.parent_path(); p = p.parent_path()) {
      if (p != base) {
        EXPECT_EQ(modeOf(p), 0700u) << p;
      }
    }
  }
}

}  // namespace
}  // namespace klumo::testing
