// What a command needs for its controller calls, made in one place: the
// request logger and context, the endpoint, the credentials and a signed
// client over the transport this program's world gives (the role of a
// factory: commands never build their own).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "shell/credentials.h"
#include "shell/endpoint.h"
#include "shell/session.h"

namespace klumo::xlog {
class Logger;
}
namespace klumo::api {
class Client;
}

namespace klumo::shell {

struct ReqClient {
  std::shared_ptr<xlog::Logger> logger;  // holds the request id of every request
  Ctx ctx;                               // carries the logger
  std::shared_ptr<api::Client> client;

  // A failed controller call as the command returns it: an rpcError with the
  // request id of this command.
  Error rpcFailure(const Error& err) const;
};

// The logger and context with a fresh request id, the endpoint, the
// credentials and a client signed with them, in that order. Without usable
// credentials: evonCliError -4 "Please login with access key/secret key
// first.", and no request is sent.
Result<ReqClient> obtainReqClient(Session& s,
                                  CredentialSource from = CredentialSource::EnvironmentOrStore);

// None when a positional argument names the evon; otherwise the usage error
// "Missing evon name, run `<cmdName> list` to find one.".
Error isEvonAppAvailable(const Session& s, const std::vector<std::string>& args);

}  // namespace klumo::shell
