// The controller endpoint of a command and its per-command request context:
// production by default, the loopback controller with --local, or the
// endpoints of a hosts-config file with --hosts_config.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "shell/env.h"
#include "shell/session.h"
#include "store/store_key.h"

namespace klumo::xlog {
class Logger;
}
namespace klumo::api {
class Client;
}

namespace klumo::commands {

// An endpoint record; only LumoController is used, the others are carried.
struct env {
  std::string LumoController;  // "lumo-controller": scheme, host, port; no trailing slash
  std::string LumoHost;        // "lumo-host": host and port
  std::string Indexd;          // "indexd"
};

// The production controller of this build (an https URL with no path).
env envProd();
// The local controller.
env envLocal();

// A hosts-config file that cannot be read or decoded. It stops the program:
// the entry writes its text like any error, but ends with exit status 2.
class hostsConfigError : public ErrorBase {
 public:
  explicit hostsConfigError(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  static constexpr int kExitStatus = 2;

 private:
  std::string text_;
};

// The endpoint chosen by the root flags --local and --hosts_config. The file
// is read again on every call. A file that cannot be read or decoded stops
// the program with exit status 2 (hostsConfigError).
Result<env> getEvonEnv(const rootArgs& root);

// Decodes the content of a hosts-config file: a JSON object whose members
// are matched without regard to case; other members are ignored.
Result<env> decodeHostsConfig(const std::string& content);

// What a command needs for its controller calls.
struct ReqClient {
  std::shared_ptr<xlog::Logger> logger;  // holds the request id of every request
  Ctx ctx;                               // carries the logger
  std::shared_ptr<api::Client> client;

  // A failed controller call as the command returns it: an rpcError with the
  // request id of this command.
  Error rpcFailure(const Error& err) const;
};

// The variables that, both set and not empty, give a command its credentials
// without a credential file (for CI and other unattended use).
inline constexpr const char* kAccessKeyVariable = "KLUMOCTL_ACCESS_KEY";
inline constexpr const char* kSecretKeyVariable = "KLUMOCTL_SECRET_KEY";

// Where a command's credentials come from: the two variables when both are
// set, else the credential store; login checks what it has just stored.
enum class CredentialSource { EnvironmentOrStore, StoreOnly };

// The logger and context with a fresh request id, the endpoint, the
// credentials and a client signed with them, in that order. Without usable
// credentials: evonCliError -4 "Please login with access key/secret key
// first.", and no request is sent.
Result<ReqClient> obtainReqClient(Session& s,
                                  CredentialSource from = CredentialSource::EnvironmentOrStore);

// None when a positional argument names the evon; otherwise the usage error
// "Missing evon name, run `<cmdName> list` to find one.".
Error isEvonAppAvailable(const Session& s, const std::vector<std::string>& args);

// The credential store as this program's world configures it.
shutil::StoreConfig storeConfig(const Env& env);

// The fixed tool name under which the credentials are stored.
inline constexpr const char* kStoreTool = "klumoctl";

}  // namespace klumo::commands
