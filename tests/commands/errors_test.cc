// How controller failures read once the command adds its request id.
#include "shell/errors.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rpc/http_error.h"

namespace klumo::commands {
namespace {

// The text is built as "Error <word>: <description> (Request ID: <id>)". With an empty description
// a friendly sentence is looked up by the error word, and a word without one, such as
// "Unauthorized", stands in for its own description.
TEST(RPCError, Texts) {
  struct Case {
    Error cause;
    std::string want;
  };
  const Case cases[] = {
      {rpc::NewHTTPError(404, "NotFound", "Resource is not found."),
       "Error NotFound: Resource is not found. (Request ID: R)"},
      {rpc::NewHTTPError(401, "unauthorized", ""),
       "Error unauthorized: Please login with access key/secret key first. (Request ID: R)"},
      {rpc::NewHTTPError(401, "your bad token here", ""),
       "Error your bad token here: Please login with access key/secret key first. (Request ID: R)"},
      {rpc::NewHTTPError(504, "Gateway Timeout", ""),
       "Error Gateway Timeout: Your request was timeout, please check your network and try again "
       "(Request ID: R)"},
      // A description wins over the friendly table.
      {rpc::NewHTTPError(401, "unauthorized", "key expired"),
       "Error unauthorized: key expired (Request ID: R)"},
      // Matching is case-sensitive.
      {rpc::NewHTTPError(401, "Unauthorized", ""),
       "Error Unauthorized: Unauthorized (Request ID: R)"},
      // Not a service error: code 500, its text twice.
      {newError("X"), "Error X: X (Request ID: R)"},
  };
  for (const Case& c : cases) {
    // Every case uses the same id "R", so the texts differ only by their cause.
    Error err = shell::newRPCErrorWithReqid(c.cause, "R");
    EXPECT_EQ(err.text(), c.want);
  }
}

TEST(RPCError, KeepsTheServiceErrorReachable) {
  rpc::HTTPError::ExtraMap extra = {{"quota", 3}};
  Error cause = makeError<rpc::HTTPError>(403, "Forbidden", "no", extra);
  // The service error is wrapped once more before the id is added, so its code, description and
  // extra data must be found through the chain of causes and not just on the outermost error.
  Error err = shell::newRPCErrorWithReqid(wrapf("calling: ", cause), "abc");
  const auto* r = err.as<shell::rpcError>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Code(), 403);
  EXPECT_TRUE(r->IsForbidden());
  EXPECT_EQ(r->Desc(), "no");
  EXPECT_EQ(r->Extra(), extra);
  EXPECT_EQ(r->reqID(), "abc");
  // Adding the id must not hide the original error type from callers that look for it.
  EXPECT_NE(err.as<rpc::HTTPError>(), nullptr);

  // An error that did not come from the service has no code of its own: it gets 500, its text
  // becomes the error word, and there is no extra data.
  Error refused = shell::newRPCErrorWithReqid(newError("connection refused"), "abc");
  const auto* plain = refused.as<shell::rpcError>();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Code(), 500);
  EXPECT_EQ(plain->Err(), "connection refused");
  EXPECT_FALSE(plain->HasExtra());
}

// Both calls build the same kind of error, but only the one for refused credentials ends in a
// request id. The call for a missing login passes none, as no request was made.
TEST(EvonCliError, OnlyRefusedCredentialsShowTheRequestId) {
  EXPECT_EQ(shell::newEvonCliError(shell::kErrBadCredentials, "Invalid ak sk", "R").text(),
            "Invalid ak sk (Request ID: R)");
  EXPECT_EQ(shell::newEvonCliError(shell::kErrNotLoggedIn,
                                   "Please login with access key/secret key first.")
                .text(),
            "Please login with access key/secret key first.");
}

}  // namespace
}  // namespace klumo::commands
