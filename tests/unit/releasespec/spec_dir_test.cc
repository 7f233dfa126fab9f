#include "releasespec/spec_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace klumo::releasespec {
namespace {

namespace fs = std::filesystem;

class SpecDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "specdir-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // The canonical form, since that is what entering a directory yields.
    dir = fs::canonical(tmpl).string();
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  void put(const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }
  std::string dir;
};

TEST_F(SpecDir, EnteringResolvesOrFailsAsChdirWould) {
  fs::create_directory(dir + "/real");
  fs::create_directory_symlink(dir + "/real", dir + "/link");
  put("file", "x");
  Result<std::string> r = releasespec::enterSpecDir(dir + "/link/");
  EXPECT_FALSE(r.err) << r.err.text();
  EXPECT_EQ(r.value, dir + "/real");
  EXPECT_EQ(releasespec::enterSpecDir(dir + "/none").err.text(),
            "chdir " + dir + "/none: no such file or directory");
  EXPECT_EQ(releasespec::enterSpecDir(dir + "/file").err.text(),
            "chdir " + dir + "/file: not a directory");
  EXPECT_EQ(releasespec::specPath("/"), "/lumo.yaml");
  EXPECT_EQ(releasespec::specPath("/a/b"), "/a/b/lumo.yaml");
}

TEST_F(SpecDir, ReadsTheWholeFileOrSaysWhyNot) {
  Result<std::string> r = releasespec::readSpecFile(dir, 100);
  EXPECT_TRUE(releasespec::isSpecFileMissing(r.err));
  EXPECT_EQ(r.err.text(), "open lumo.yaml: no such file or directory");

  put("lumo.yml", "verstr: v1\n");  // the other spelling is never read
  EXPECT_TRUE(releasespec::isSpecFileMissing(releasespec::readSpecFile(dir, 100).err));

  put("lumo.yaml", std::string(101, 'x'));
  EXPECT_EQ(releasespec::readSpecFile(dir, 100).err.text(),
            "read lumo.yaml: the file has 101 bytes, more than the 100 a spec may have");
  put("lumo.yaml", "verstr: v1\n");
  r = releasespec::readSpecFile(dir, 100);
  EXPECT_EQ(r.value, "verstr: v1\n");
  EXPECT_FALSE(r.err);
  EXPECT_FALSE(releasespec::isSpecFileMissing(r.err));

  fs::remove(dir + "/lumo.yaml");
  fs::create_directory(dir + "/lumo.yaml");
  r = releasespec::readSpecFile(dir, 100);
  EXPECT_EQ(r.err.text(), "read lumo.yaml: is a directory");
  EXPECT_FALSE(releasespec::isSpecFileMissing(r.err));
  fs::remove(dir + "/lumo.yaml");
  ASSERT_EQ(::mkfifo((dir + "/lumo.yaml").c_str(), 0600), 0);
  EXPECT_EQ(releasespec::readSpecFile(dir, 100).err.text(), "read lumo.yaml: not a regular file");
}

TEST_F(SpecDir, WritesNewFilesPrivateAndOverwritesOldOnes) {
  ASSERT_FALSE(releasespec::writeSpecFile(dir, "first\nversion\n"));
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/lumo.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(releasespec::writeSpecFile(dir, "2\n"));
  EXPECT_EQ(releasespec::readSpecFile(dir, 100).value, "2\n");

  fs::remove(dir + "/lumo.yaml");
  fs::create_directory(dir + "/lumo.yaml");
  EXPECT_EQ(releasespec::writeSpecFile(dir, "x").text(), "open lumo.yaml: is a directory");
  if (::geteuid() == 0) return;  // root writes into read-only directories
  fs::remove(dir + "/lumo.yaml");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(releasespec::writeSpecFile(dir, "x").text(), "open lumo.yaml: permission denied");
}

}  // namespace
}  // namespace klumo::releasespec
