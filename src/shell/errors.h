// The command layer's own errors and how they reach the user: usage errors
// become help on standard output; everything else goes to the entry, which
// writes it on standard error.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "rpc/http_error.h"

namespace klumo::shell {

struct Session;

// Kinds of evonCliError.
inline constexpr int kErrLocal = -1;           // reading input or local state failed
inline constexpr int kErrBadCredentials = -2;  // the controller refused the keys
inline constexpr int kErrUsage = -3;           // shown as message, empty line, help
inline constexpr int kErrNotLoggedIn = -4;     // no stored credentials

// A failure the tool found itself.
class evonCliError : public ErrorBase {
 public:
  evonCliError(std::string reqID, int errCode, std::string message)
      : ReqID(std::move(reqID)), ErrCode(errCode), Message(std::move(message)) {}

  // "Message (Request ID: ReqID)" for refused credentials, else Message.
  std::string text() const override;

  std::string ReqID;
  int ErrCode;
  std::string Message;
};

Error newEvonCliError(int errCode, std::string message, std::string reqID = {});

// A controller failure together with the command's request id. It is an
// HTTPError, so callers may ask it everything they ask a service error.
class rpcError : public rpc::HTTPError {
 public:
  rpcError(const rpc::HTTPError& e, std::string reqID);
  rpcError(int code, std::string err, std::string reqID);

  // "Error <err>: <desc or friendly sentence> (Request ID: <reqID>)"
  std::string text() const override;

  const std::string& reqID() const { return reqID_; }

 private:
  std::string reqID_;
};

// Any failure of a controller operation, with the request id: a service
// error keeps its code, word, description and extra members; any other
// failure becomes code 500 with its text as the error word.
Error newRPCErrorWithReqid(const Error& err, std::string reqID);

// The friendly sentence for a service error word, or the word itself.
std::string readableErrorMsg(const std::string& text);

// Installs a run function: a usage error prints its message, an empty line
// and the command's help on standard output and counts as success.
cli::RunFunc wrapError(Session& s, cli::RunFunc run);

}  // namespace klumo::shell
