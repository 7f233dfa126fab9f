// One user of the built klumoctl against a lumod process: a private HOME
// (so a private credential store), a hosts-config file that points at the
// lumod, and a fixed store key. Each run is a real process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/lumod_process.h"
#include "support/subprocess.h"

namespace klumo::e2e {

class KlumoctlUser {
 public:
  // `env` adds to the environment every run gets (SSL_CERT_FILE, say).
  KlumoctlUser(const testing::LumodProcess& lumod, const std::string& name,
               std::map<std::string, std::string> env = {});

  // `klumoctl --hosts_config FILE args...`
  testing::ProcessResult run(std::vector<std::string> args) const;

  const std::string& home() const { return home_; }

 private:
  std::string home_, hosts_;
  std::map<std::string, std::string> env_;
};

// The error line without the "YYYY/MM/DD HH:MM:SS " prefix.
std::string withoutDate(const std::string& err);

}  // namespace klumo::e2e
