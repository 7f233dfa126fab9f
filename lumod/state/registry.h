// The image registry that push and pull tokens point at. lumod reads what it
// holds (the registry's HTTP API v2, with the pull user's credentials) to
// list a user's images and to check the image a release names. Each user's
// images live under the namespace "u<uid>".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "api/records.h"
#include "base/error.h"

namespace lumod::state {

// How long the registry may take: to accept a connection, and to answer
// the whole of one image listing.
struct RegistryLimits {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds read{10000};
};

class Registry {
 public:
  Registry(std::string address, std::string token, RegistryLimits limits = {});

  const std::string& address() const { return address_; }
  const std::string& token() const { return token_; }

  static std::string namespaceOf(int64_t uid) { return "u" + std::to_string(uid); }

  // The images of the user's namespace, names without the namespace, in
  // name and tag order.
  klumo::Result<std::vector<klumo::api::Image>> images(int64_t uid) const;

 private:
  klumo::Error unreadable(const klumo::Error& err) const;

  std::string address_;
  std::string token_;
  RegistryLimits limits_;
};

}  // namespace lumod::state
