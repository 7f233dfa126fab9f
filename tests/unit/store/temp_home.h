// A fresh folder per test and an environment of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "store/store_key.h"
#include "support/temp_dir.h"

namespace klumo::testing {

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = std::make_unique<TempDir>();
    root = tmp->path();
  }
  store::Getenv getenv() const {
    return [vars = vars](const std::string& name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  }
  store::StoreConfig config() const { return {getenv(), keyFile}; }

  std::unique_ptr<TempDir> tmp;
  std::string root;
  std::map<std::string, std::string> vars;
  std::string keyFile;
};

}  // namespace klumo::testing
