// A fresh folder per test and an environment of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "store/store_key.h"

namespace klumo::testing {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "klumo-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root, ec);
  }
  osl::Getenv getenv() const {
    return [vars = vars](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  }
  shutil::StoreConfig config() const { return {getenv(), keyFile}; }

  std::string root;
  std::map<std::string, std::string> vars;
  std::string keyFile;
};

}  // namespace klumo::testing
