// The store's test fixture: a private home folder as HOME, the test key, and
// the file helpers the store's tests share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/cipher.h"
#include "store/step_error.h"
#include "temp_home.h"

namespace klumo {

inline constexpr const char* kKey = "0123456789abcdef";
inline constexpr const char* kKeyHex = "30313233343536373839616263646566";

class Store : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    vars["HOME"] = root;
    vars["KLUMOCTL_STORE_KEY"] = kKey;
  }
  std::string credFile() const { return root + "/.klumoctl/.digestauth"; }
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root + "/.klumoctl")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The file that the openssl tool writes for plain under the test key: the
// same format as the store's, made by an independent implementation. Where
// there is no openssl tool the store's own cipher makes it (its known-answer
// vectors are checked in the os tests); cases that compare against it skip.
inline std::string opensslEncrypt(const std::string& dir, const std::string& plain) {
  if (!KLUMO_TEST_POSIX) return store::encrypt(kKey, plain).value;
  spit(dir + "/plain", plain);
  std::string cmd = std::string("openssl enc -aes-128-ecb -K ") + kKeyHex + " -in '" + dir +
                    "/plain' -out '" + dir + "/openssl.out'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return slurp(dir + "/openssl.out");
}

inline std::string noteOf(const Error& err) {
  auto* step = err.as<store::StepError>();
  return step ? step->note() : "";
}

}  // namespace klumo
