// The store's reads and clean-ups against what only POSIX systems make
// easily: links to devices, FIFOs, advisory locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "store/digest_auth.h"
#include "store/property.h"
#include "store_fixture.h"

namespace klumo {
namespace {

TEST_F(Store, ReadsOnlyASmallRegularFile) {
  ASSERT_FALSE(store::SaveDigestAuth(config(), "A", "S", "klumoctl"));
  const std::string good = slurp(credFile()), other = root + "/elsewhere";
  spit(other, good);
  struct Case {
    const char* what;
    std::function<void()> place;  // puts something at the credential file's path
    std::string error;            // empty: loads the pair
  };
  const Case cases[] = {
      {"a link to a regular file", [&] { std::filesystem::create_symlink(other, credFile()); }, ""},
      {"a link to an endless device",
       [&] { std::filesystem::create_symlink("/dev/zero", credFile()); },
       "read " + credFile() + ": not a regular file"},
      {"a FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(credFile().c_str(), 0600), 0); },
       "read " + credFile() + ": not a regular file"},
      {"a folder", [&] { std::filesystem::create_directory(credFile()); },
       "read " + credFile() + ": is a directory"},
      {"a file over 64 KiB", [&] { spit(credFile(), good + std::string(64 * 1024, 'x')); },
       "read " + credFile() + ": file too large"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(credFile());
    c.place();
    auto pair = store::LoadDigestAuth(config(), "klumoctl");
    if (c.error.empty()) {
      ASSERT_TRUE(pair.ok()) << c.what << ": " << pair.err.text();
      EXPECT_EQ(pair.value.SecretKey, "S") << c.what;
    } else {
      EXPECT_EQ(pair.err.text(), c.error) << c.what;
      EXPECT_EQ(noteOf(pair.err), "Read config data failed") << c.what;
    }
  }
}

TEST_F(Store, SaveAndRemoveClearTempFilesOfKilledSaves) {
  ASSERT_FALSE(store::SaveDigestAuth(config(), "A", "S", "klumoctl"));
  const std::string dir = root + "/.klumoctl/";
  auto leave = [&](const std::string& name) { spit(dir + name, "half"); };
  // A save still at work holds the lock on its temporary file.
  leave(".digestauth.tmpLIVE01");
  int live = ::open((dir + ".digestauth.tmpLIVE01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  auto sorted = [&] {
    auto names = folderEntries();
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const char* name : {".digestauth.tmpAb12Cd", ".digestauth.tmpzzzzzz", ".digestauth.tmpshort",
                           ".digestauth.tmpa-b_cd", ".p.tmpAb12Cd"}) {
    leave(name);
  }
  ASSERT_FALSE(store::SaveDigestAuth(config(), "B", "T", "klumoctl"));
  EXPECT_EQ(sorted(), (std::vector<std::string>{".digestauth", ".digestauth.tmpLIVE01",
                                                ".digestauth.tmpa-b_cd", ".digestauth.tmpshort",
                                                ".p.tmpAb12Cd"}));
  EXPECT_EQ(store::LoadDigestAuth(config(), "klumoctl").value.SecretKey, "T");

  ::close(live);
  leave(".digestauth.tmpQ9q9Q9");
  EXPECT_FALSE(store::RemoveProperty(config(), "klumoctl", "digestauth"));
  EXPECT_EQ(sorted(), (std::vector<std::string>{".digestauth.tmpa-b_cd", ".digestauth.tmpshort",
                                                ".p.tmpAb12Cd"}));
  // With no file left, removing still clears them and fails as before.
  leave(".digestauth.tmp000000");
  EXPECT_EQ(store::RemoveProperty(config(), "klumoctl", "digestauth").text(),
            "remove " + credFile() + ": no such file or directory");
  EXPECT_EQ(sorted(), (std::vector<std::string>{".digestauth.tmpa-b_cd", ".digestauth.tmpshort",
                                                ".p.tmpAb12Cd"}));
}

}  // namespace
}  // namespace klumo
