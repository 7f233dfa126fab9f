/*
 * Builds the JSON bodies of refusals. They all go through dumpLenient, so a stray byte in a
 * description cannot make serializing throw. What only the log should see travels in the reply's
 * note, never in the body.
 */
#include "lumod/server/reply.h"

#include <nlohmann/json.hpp>

#include "rpc/http_error.h"

namespace lumod::server {
namespace {

using klumo::rpc::HTTPError;

// A description may quote what the request named (a path segment, a
// version), which need not be UTF-8: such bytes become U+FFFD instead of
// failing the reply.
std::string dumpLenient(const nlohmann::ordered_json& body) {
  // Indent -1 gives compact output on one line, and false leaves valid non-ASCII text unescaped.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Reply errorReply(int status, const std::string& word, const std::string& desc) {
  nlohmann::ordered_json body = {{"error", word}, {"desc", desc}};
  return Reply{status, dumpLenient(body), ""};
}

}  // namespace

// An error that is not an HTTPError gets the fixed internal-error words, and its own text goes
// into the note alone, so the client does not learn the cause.
Reply replyFor(const klumo::Error& err) {
  if (const auto* e = err.as<HTTPError>()) return errorReply(e->Code(), e->Err(), e->Desc());
  const HTTPError& internal = klumo::rpc::ErrInternalError;
  Reply reply = errorReply(internal.Code(), internal.Err(), internal.Desc());
  reply.note = err.text();
  return reply;
}

Reply unauthorized(std::string note) {
  nlohmann::ordered_json body = {{"error", "unauthorized"}};
  return Reply{401, dumpLenient(body), std::move(note)};
}

Reply misdirected(const std::string& desc) { return errorReply(421, "MisdirectedRequest", desc); }

Reply refusalForStatus(int status) {
  switch (status) {
    case 413:
      return errorReply(413, "RequestEntityTooLarge", "The request body is larger than 1 MiB.");
    case 414:
      return errorReply(414, "RequestURITooLong", "The request target is longer than 8192 bytes.");
    case 400: return errorReply(400, klumo::rpc::ErrInvalidArgs.Err(), "The request is malformed.");
    case 404: return errorReply(404, klumo::rpc::ErrNotFound.Err(), klumo::rpc::ErrNotFound.Desc());
    // An unlisted status keeps its own number but carries the internal-error word and description.
    default:
      return errorReply(status, klumo::rpc::ErrInternalError.Err(),
                        klumo::rpc::ErrInternalError.Desc());
  }
}

}  // namespace lumod::server
