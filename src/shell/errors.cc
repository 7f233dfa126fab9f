#include "shell/errors.h"

#include <string_view>
#include <utility>
#include <vector>

#include "shell/session.h"

namespace klumo::shell {

std::string evonCliError::text() const {
  if (ErrCode == kErrBadCredentials) return Message + " (Request ID: " + ReqID + ")";
  return Message;
}

Error newEvonCliError(int errCode, std::string message, std::string reqID) {
  return makeError<evonCliError>(std::move(reqID), errCode, std::move(message));
}

rpcError::rpcError(const rpc::HTTPError& e, std::string reqID)
    : rpc::HTTPError(e), reqID_(std::move(reqID)) {}

rpcError::rpcError(int code, std::string err, std::string reqID)
    : rpc::HTTPError(code, std::move(err), std::string()), reqID_(std::move(reqID)) {}

std::string rpcError::text() const {
  const std::string& shown = Desc().empty() ? readableErrorMsg(Err()) : Desc();
  return "Error " + Err() + ": " + shown + " (Request ID: " + reqID_ + ")";
}

Error newRPCErrorWithReqid(const Error& err, std::string reqID) {
  if (const auto* h = err.as<rpc::HTTPError>()) return makeError<rpcError>(*h, std::move(reqID));
  return makeError<rpcError>(500, err.text(), std::move(reqID));
}

namespace {

// The friendly sentence for an error word holding one of `parts`.
struct friendlyMessage {
  std::vector<std::string_view> parts;
  std::string_view sentence;
};

// The friendly sentences for known service error words, matched anywhere in
// the word, case-sensitively; the first that matches wins.
const std::vector<friendlyMessage>& errorList() {
  static const std::vector<friendlyMessage> list = {
      {{"unauthorized", "bad token"}, "Please login with access key/secret key first."},
      {{"Gateway Timeout"}, "Your request was timeout, please check your network and try again"},
  };
  return list;
}

}  // namespace

std::string readableErrorMsg(const std::string& text) {
  for (const friendlyMessage& m : errorList()) {
    for (std::string_view part : m.parts) {
      if (text.find(part) != std::string::npos) return std::string(m.sentence);
    }
  }
  return text;
}

cli::RunFunc wrapError(Session& s, cli::RunFunc run) {
  return [&s, run = std::move(run)](cli::Command& cmd, const std::vector<std::string>& args) {
    Error err = run(cmd, args);
    const auto* cliErr = err.as<evonCliError>();
    if (cliErr == nullptr || cliErr->ErrCode != kErrUsage) return err;
    s.logger.print(cliErr->text());
    s.logger.print("");
    return cmd.printHelp();
  };
}

}  // namespace klumo::shell
