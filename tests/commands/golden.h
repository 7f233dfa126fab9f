// Help texts kept as files under tests/commands/golden/, written for a build
// without a version setting.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "shell/build_settings.h"

namespace klumo::testing {

inline std::string golden(const std::string& name) {
  std::ifstream in(std::string(KLUMO_SOURCE_DIR) + "/tests/commands/golden/" + name + ".txt",
                   std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  const std::string unset = "version: UNKNOW\n";
  if (text.size() >= unset.size() && text.ends_with(unset)) {
    text.replace(text.size() - unset.size(), unset.size(),
                 "version: " + shell::settings::version() + "\n");
  }
  return text;
}

// The root's usage block: its help from "Usage:" on.
inline std::string rootUsage() {
  std::string help = golden("root");
  return help.substr(help.find("Usage:\n"));
}

}  // namespace klumo::testing
