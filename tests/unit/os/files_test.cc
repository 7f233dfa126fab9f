// The file calls as the store and the spec folder use them, with the same
// texts on every system.
#include "os/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/path_error.h"
#include "support/temp_dir.h"

namespace klumo::os {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Files, WholeFilesUnderANameWithSpacesAndOtherScripts) {
  testing::TempDir tmp;
  // A user folder such as C:\Users\张三 must work everywhere.
  const std::string dir = tmp.path() + "/张三 Ünïcode/conf";
  ASSERT_FALSE(mkdirAll(dir, 0700));
  ASSERT_FALSE(mkdirAll(dir, 0700));  // an existing folder is fine
  const std::string file = dir + "/.digestauth";
  const std::string data("line\nnext\r\n\0end", 15);
  ASSERT_FALSE(writeFileAtomic(file, data, 0600));
  EXPECT_EQ(slurp(file), data);  // no line-end translation
  auto back = readFile(file);
  ASSERT_TRUE(back.ok()) << back.err.text();
  EXPECT_EQ(back.value, data);
  ASSERT_FALSE(writeFileAtomic(file, "second", 0600));
  EXPECT_EQ(readFile(file).value, "second");
  // Nothing but the file itself is left in the folder.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(fs::u8path(dir))) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(setHidden(dir));
  EXPECT_FALSE(removeFile(file));
  EXPECT_EQ(removeFile(file).text(), "remove " + file + ": no such file or directory");
}

TEST(Files, FailuresReadAsOnLinux) {
  testing::TempDir tmp;
  const std::string& d = tmp.path();
  std::ofstream(fs::u8path(d + "/file")) << "x";
  fs::create_directory(fs::u8path(d + "/folder"));
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {readFile(d + "/none").err.text(), "open " + d + "/none: no such file or directory"},
      {readFile(d + "/folder").err.text(), "read " + d + "/folder: is a directory"},
      {mkdirAll(d + "/file", 0700).text(), "mkdir " + d + "/file: not a directory"},
      {setHidden(d + "/none").text(), "stat " + d + "/none: no such file or directory"},
      {absoluteDir(d + "/none").err.text(), "chdir " + d + "/none: no such file or directory"},
      {absoluteDir(d + "/file").err.text(), "chdir " + d + "/file: not a directory"},
      {readRegularFile(d + "/none", "lumo.yaml", 10).err.text(),
       "open lumo.yaml: no such file or directory"},
      {readRegularFile(d + "/folder", "lumo.yaml", 10).err.text(),
       "read lumo.yaml: is a directory"},
      {writeFileTruncating(d + "/folder", "lumo.yaml", "x", 0600).text(),
       "open lumo.yaml: is a directory"},
      {writeFileAtomic(d + "/folder", "x", 0600).text(), "rename " + d + "/folder: is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  auto big = readRegularFile(d + "/file", "lumo.yaml", 0);
  const auto* tooLarge = big.err.as<TooLargeError>();
  ASSERT_NE(tooLarge, nullptr);
  EXPECT_EQ(tooLarge->size(), 1u);
}

}  // namespace
}  // namespace klumo::os
