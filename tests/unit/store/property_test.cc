#include "store/property.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "os/files.h"
#include "store/cipher.h"
#include "store/digest_auth.h"
#include "store/step_error.h"
#include "store_fixture.h"

namespace klumo {
namespace {

TEST_F(Store, WritesTheExactFileOfTheFormat) {
  struct Case {
    std::string ak, sk;
    size_t jsonLen, fileLen;
  };
  // {"access_key":"","secret_key":""} is 33 bytes; 44 bytes pad to 48, 48 to 64.
  for (const Case& c : {Case{"AKAKAK", "SKSKS", 44, 48}, Case{"AKAKAKAK", "SKSKSKS", 48, 64}}) {
    ASSERT_FALSE(store::SaveDigestAuth(config(), c.ak, c.sk, "klumoctl"));
    std::string json = "{\"access_key\":\"" + c.ak + "\",\"secret_key\":\"" + c.sk + "\"}";
    ASSERT_EQ(json.size(), c.jsonLen);
    std::string file = slurp(credFile());
    EXPECT_EQ(file.size(), c.fileLen);
    if (KLUMO_TEST_POSIX) {
      EXPECT_EQ(file, opensslEncrypt(root, json));
    }
  }
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".digestauth"});
  if (!KLUMO_TEST_POSIX) return;
  struct stat st;
  ASSERT_EQ(::stat(credFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Store, LoadsAFileWrittenByOpenssl) {
  if (!KLUMO_TEST_POSIX) GTEST_SKIP() << "no openssl tool";
  ASSERT_FALSE(os::mkdirAll(root + "/.klumoctl", 0700));
  spit(credFile(), opensslEncrypt(root, R"({"secret_key":"S","extra":1,"access_key":"A"})"));
  auto pair = store::LoadDigestAuth(config(), "klumoctl");
  ASSERT_TRUE(pair.ok()) << pair.err.text();
  EXPECT_EQ(pair.value.AccessKey, "A");
  EXPECT_EQ(pair.value.SecretKey, "S");
}

TEST_F(Store, RoundTripsKeysWithJsonEscapes) {
  vars.erase("HOME");
  vars["LOCALAPPDATA"] = root + "/local";
  const std::string ak = "a<b>&\"c\\", sk = "s\n\t\x01&é";
  ASSERT_FALSE(store::SaveDigestAuth(config(), ak, sk, "klumoctl"));
  std::string file = root + "/local/klumoctl/conf/.digestauth";
  EXPECT_EQ(store::decrypt(kKey, slurp(file)).value,
            R"({"access_key":"a\u003cb\u003e\u0026\"c\\","secret_key":"s\n\t\u0001\u0026é"})");
  auto pair = store::LoadDigestAuth(config(), "klumoctl");
  ASSERT_TRUE(pair.ok()) << pair.err.text();
  EXPECT_EQ(pair.value.AccessKey, ak);
  EXPECT_EQ(pair.value.SecretKey, sk);
}

TEST_F(Store, ASecondSaveReplacesTheFirst) {
  ASSERT_FALSE(store::SaveProperty(config(), "klumoctl", "p", "first value"));
  ASSERT_FALSE(store::SaveProperty(config(), "klumoctl", "p", "second"));
  EXPECT_EQ(store::LoadProperty(config(), "klumoctl", "p").value, "second");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".p"});
}

TEST_F(Store, ConcurrentSavesLeaveOneWholeValue) {
  const std::string a(100, 'a'), b(37, 'b');
  auto saveMany = [this](const std::string& v) {
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(store::SaveProperty(config(), "klumoctl", "p", v));
  };
  std::thread first(saveMany, a), second(saveMany, b);
  first.join();
  second.join();
  auto got = store::LoadProperty(config(), "klumoctl", "p");
  ASSERT_TRUE(got.ok()) << got.err.text();
  EXPECT_TRUE(got.value == a || got.value == b) << got.value;
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".p"});
}

TEST_F(Store, RemovingTwiceFailsWithTheDeletionError) {
  ASSERT_FALSE(store::SaveDigestAuth(config(), "A", "S", "klumoctl"));
  EXPECT_FALSE(store::RemoveProperty(config(), "klumoctl", "digestauth"));
  EXPECT_EQ(store::RemoveProperty(config(), "klumoctl", "digestauth").text(),
            "remove " + credFile() + ": no such file or directory");
  auto gone = store::LoadDigestAuth(config(), "klumoctl");
  EXPECT_EQ(gone.err.text(), "open " + credFile() + ": no such file or directory");
  EXPECT_EQ(noteOf(gone.err), "Read config data failed");
}

TEST_F(Store, UnreadableFilesFailToLoad) {
  ASSERT_FALSE(store::SaveDigestAuth(config(), "AKAKAK", "SKSKS", "klumoctl"));
  const std::string good = slurp(credFile());
  auto foreign = store::encrypt("fedcba9876543210", R"({"access_key":"A","secret_key":"S"})");
  struct Case {
    const char* what;
    std::string content;
    std::string note;  // empty: the failure may come from either step
  };
  const Case cases[] = {
      {"empty", "", "decrypt error"},
      {"truncated", good.substr(0, 47), "decrypt error"},
      {"one block short", good.substr(0, 32), ""},
      {"another key", foreign.value, ""},
      {"not an object", opensslEncrypt(root, "[\"A\",\"S\"]"), "-"},
      {"a member of the wrong kind", opensslEncrypt(root, R"({"access_key":7})"), "-"},
  };
  for (const Case& c : cases) {
    spit(credFile(), c.content);
    auto pair = store::LoadDigestAuth(config(), "klumoctl");
    EXPECT_TRUE(pair.err) << c.what;
    // "-": a decoding failure, which comes without a note.
    if (c.note == "-") {
      EXPECT_EQ(noteOf(pair.err), "") << c.what;
    } else if (!c.note.empty()) {
      EXPECT_EQ(noteOf(pair.err), c.note) << c.what;
    }
    EXPECT_EQ(pair.err.text().find("SKSKS"), std::string::npos) << c.what;
  }
}

TEST_F(Store, TheKeyComesFromTheEnvironmentOrTheInstallation) {
  vars.erase("KLUMOCTL_STORE_KEY");
  Error none = store::SaveDigestAuth(config(), "A", "S", "klumoctl");
  EXPECT_EQ(none.text(), "no credential store key: set KLUMOCTL_STORE_KEY or install the key file");
  EXPECT_EQ(noteOf(none), "encrypt error");
  EXPECT_FALSE(std::filesystem::exists(credFile()));

  keyFile = root + "/store.key";
  EXPECT_EQ(store::SaveDigestAuth(config(), "A", "S", "klumoctl").text(),
            "no credential store key: set KLUMOCTL_STORE_KEY or install the key file (open " +
                keyFile + ": no such file or directory)");
  spit(keyFile, "short\n");
  EXPECT_EQ(store::SaveDigestAuth(config(), "A", "S", "klumoctl").text(),
            "invalid store key size 5: the key must be 16, 24 or 32 bytes");

  // An editor's final line break is not part of the key.
  spit(keyFile, std::string(kKey) + "\n");
  ASSERT_FALSE(store::SaveDigestAuth(config(), "A", "S", "klumoctl"));
  vars["KLUMOCTL_STORE_KEY"] = kKey;
  keyFile.clear();
  EXPECT_EQ(store::LoadDigestAuth(config(), "klumoctl").value.SecretKey, "S");
  // The variable wins over the file.
  vars["KLUMOCTL_STORE_KEY"] = "fedcba9876543210";
  keyFile = root + "/store.key";
  EXPECT_TRUE(store::LoadDigestAuth(config(), "klumoctl").err);
}

TEST_F(Store, ARestoreUndoesASaveExactly) {
  const std::string name = store::kDigestAuthProperty;
  // None before: the restore removes the new file, and finds nothing to
  // remove the second time.
  store::PropertyBackup none = store::BackupProperty(config(), "klumoctl", name);
  EXPECT_FALSE(none.existed);
  ASSERT_FALSE(store::SaveDigestAuth(config(), "NEW", "REFUSED", "klumoctl"));
  EXPECT_FALSE(store::RestoreProperty(config(), "klumoctl", name, none));
  EXPECT_FALSE(std::filesystem::exists(credFile()));
  EXPECT_FALSE(store::RestoreProperty(config(), "klumoctl", name, none));

  // A working pair before: back byte for byte, also one under another key.
  for (const std::string& before :
       {store::encrypt(kKey, R"({"access_key":"OLD","secret_key":"WORKS"})").value,
        store::encrypt("fedcba9876543210", R"({"access_key":"X","secret_key":"Y"})").value}) {
    ASSERT_FALSE(os::mkdirAll(root + "/.klumoctl", 0700));
    spit(credFile(), before);
    store::PropertyBackup backup = store::BackupProperty(config(), "klumoctl", name);
    ASSERT_FALSE(store::SaveDigestAuth(config(), "NEW", "REFUSED", "klumoctl"));
    EXPECT_FALSE(store::RestoreProperty(config(), "klumoctl", name, backup));
    EXPECT_EQ(slurp(credFile()), before);
    if (KLUMO_TEST_POSIX) {
      struct stat st;
      ASSERT_EQ(::stat(credFile().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(folderEntries(), std::vector<std::string>{".digestauth"});
  if (!KLUMO_TEST_POSIX) return;  // no /dev/zero to link to

  // What nothing could load counts as none.
  std::filesystem::remove(credFile());
  std::filesystem::create_symlink("/dev/zero", credFile());
  EXPECT_FALSE(store::BackupProperty(config(), "klumoctl", name).existed);
}

TEST(StoreKey, TheKeyFileLiesBesideBinOrInEtcForUsr) {
  EXPECT_EQ(store::keyFileFor("/opt/k/bin/klumoctl"), "/opt/k/bin/../etc/klumoctl/store.key");
  EXPECT_EQ(store::keyFileFor("/usr/bin/klumoctl"), "/etc/klumoctl/store.key");
  EXPECT_EQ(store::keyFileFor("/usr/local/bin/klumoctl"),
            "/usr/local/bin/../etc/klumoctl/store.key");
}

TEST_F(Store, AFailedSaveKeepsTheStoredPair) {
  ASSERT_FALSE(store::SaveDigestAuth(config(), "A", "S", "klumoctl"));
  // A folder in the place of the file: the new data cannot be put there.
  ASSERT_FALSE(store::SaveProperty(config(), "klumoctl", "p", "old"));
  std::filesystem::remove(root + "/.klumoctl/.p");
  std::filesystem::create_directories(root + "/.klumoctl/.p/inside");
  Error err = store::SaveProperty(config(), "klumoctl", "p", "new");
  EXPECT_EQ(err.text(), "rename " + root + "/.klumoctl/.p: is a directory");
  EXPECT_EQ(noteOf(err), "Save config failed");
  auto entries = folderEntries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{".digestauth", ".p"}));
  EXPECT_EQ(store::LoadDigestAuth(config(), "klumoctl").value.AccessKey, "A");

  // A file in the place of the folder.
  vars["HOME"] = root + "/.klumoctl/.digestauth";
  err = store::SaveDigestAuth(config(), "B", "T", "klumoctl");
  EXPECT_EQ(err.text(), "mkdir " + root + "/.klumoctl/.digestauth: not a directory");
  EXPECT_EQ(noteOf(err), "GetAppDataDir failed");
}

}  // namespace
}  // namespace klumo
