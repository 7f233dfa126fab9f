// The installation's store key as an installer makes it: once, whole, and
// never in place of one that is there.
#include "store/store_key.h"

#include <gtest/gtest.h>

#include <regex>

#include "os/files.h"
#include "support/temp_dir.h"

namespace klumo::store {
namespace {

TEST(CreateKeyFile, MakesARandomKeyOnceAndNeverReplacesOne) {
  testing::TempDir tmp;
  const std::string key = tmp.path() + "/etc/klumoctl/store.key";
  auto made = createKeyFile(key);
  ASSERT_TRUE(made.ok()) << made.err.text();
  EXPECT_TRUE(made.value);
  const std::string first = os::readFile(key).value;
  EXPECT_TRUE(std::regex_match(first, std::regex("[A-Za-z0-9_-]{16}"))) << first;
  made = createKeyFile(key);
  ASSERT_TRUE(made.ok()) << made.err.text();
  EXPECT_FALSE(made.value);
  EXPECT_EQ(os::readFile(key).value, first);
  // Another installation's key is another key.
  ASSERT_TRUE(createKeyFile(tmp.path() + "/other.key").ok());
  EXPECT_NE(os::readFile(tmp.path() + "/other.key").value, first);
  // A file where the folder must be is an error, not a key somewhere else.
  ASSERT_FALSE(os::writeFileAtomic(tmp.path() + "/file", "x", 0600));
  EXPECT_EQ(createKeyFile(tmp.path() + "/file/store.key").err.text(),
            "mkdir " + tmp.path() + "/file: not a directory");
}

}  // namespace
}  // namespace klumo::store
