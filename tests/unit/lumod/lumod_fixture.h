// An in-process lumod service over a fresh state folder, with a clock the
// test moves, and requests signed the way klumoctl signs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lumod/runtime/router.h"
#include "lumod/server/service.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"
#include "support/temp_dir.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {

struct User {
  std::string ak, sk;
};

inline const User kAlice{"AK-ALICE", "alice-secret"};
inline const User kBob{"AK-BOB", "bob-secret"};

class LumodFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // Re-opens the store and service on the same folder, as a restart does.
  void reopen();

  // A request signed by `user`; a body is sent as application/json, a POST
  // without one as an empty form, as the client sends them.
  Reply send(const User& user, const std::string& method, const std::string& target,
             const std::string& body = {});
  // A release `verstr` of Alice's evon app1 whose instances answer its
  // health check (GET /health, `timeoutSeconds`) on `port`; false when
  // lumod refuses it.
  bool makeProbedRelease(const std::string& verstr, int port, int timeoutSeconds);
  Incoming signedRequest(const User& user, const std::string& method, const std::string& target,
                         const std::string& body = {});
  // The same under the given Content-Type (empty: none), signed as the
  // signing rules say for that type.
  Incoming signedRequestAs(const User& user, const std::string& method, const std::string& target,
                           const std::string& body, const std::string& contentType);

  klumo::testing::TempDir dir_;
  Settings settings_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Service> service_;
  int64_t nowMs_ = 1700000000000;      // 2023-11-14T22:13:20Z
  runtime::Router* router_ = nullptr;  // given to the service's runtime
};

}  // namespace lumod::testing
