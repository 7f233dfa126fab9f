#include "support/temp_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace klumo::testing {

TempDir::TempDir() {
  // A random name made with create_directory, which fails on an existing
  // folder: the same guarantee as mkdtemp, on every system.
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("klumo-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace klumo::testing
