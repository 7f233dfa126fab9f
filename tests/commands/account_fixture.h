// Command tests of the account and registry commands: klumoctl runs
// in-process with a private HOME and store key, aimed at a fake controller
// through a hosts-config file, as a user would aim it at another controller.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/digest_auth.h"
#include "support/fake_controller.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace klumo::testing {

inline constexpr const char* kTestStoreKey = "0123456789abcdef";

class AccountTest : public ::testing::Test {
 protected:
  store::StoreConfig store() const {
    return {[vars = vars](const std::string& name) {
              auto it = vars.find(name);
              return it == vars.end() ? std::string() : it->second;
            },
            ""};
  }
  // Stores a pair as a login would.
  void loginAs(const std::string& ak, const std::string& sk) {
    ASSERT_FALSE(store::SaveDigestAuth(store(), ak, sk, "klumoctl"));
  }
  Result<store::digestAuthConf> stored() const {
    return store::LoadDigestAuth(store(), "klumoctl");
  }
  std::string credFile() const { return home.path() + "/.klumoctl/.digestauth"; }

  // klumoctl --hosts_config <fake> <args...>
  CliResult run(std::vector<std::string> args, std::string stdinText = {}) {
    args.insert(args.begin(), {"--hosts_config", hosts});
    return runCli(args, vars, std::move(stdinText));
  }
  // The help that a usage error of `command` shows after its message.
  std::string helpOf(const std::string& command) { return runCli({command, "--help"}, vars).out; }
  // The request id that request i carried.
  std::string reqId(size_t i = 0) const {
    auto got = fake.received();
    return i < got.size() ? got[i].header("X-Reqid") : "<no request " + std::to_string(i) + ">";
  }

  TempDir home;
  FakeController fake;
  std::string hosts = fake.writeHostsConfig(home.path());
  std::map<std::string, std::string> vars{{"HOME", home.path()},
                                          {"KLUMOCTL_STORE_KEY", kTestStoreKey}};
};

}  // namespace klumo::testing
