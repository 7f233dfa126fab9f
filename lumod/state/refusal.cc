/*
 * Each function picks one standard rpc error and passes it with the caller's text to refusal(),
 * the one place that builds the klumo::Error.
 */
#include "lumod/state/refusal.h"

#include "rpc/http_error.h"

namespace lumod::state {
namespace {

using klumo::rpc::HTTPError;

klumo::Error refusal(const HTTPError& standard, std::string desc) {
  // The shared record is only read; its status and word go into a new one.
  return klumo::rpc::NewHTTPError(standard.Code(), standard.Err(), std::move(desc));
}

}  // namespace

klumo::Error invalidArgs(std::string desc) {
  return refusal(klumo::rpc::ErrInvalidArgs, std::move(desc));
}
klumo::Error forbidden(std::string desc) {
  return refusal(klumo::rpc::ErrForbidden, std::move(desc));
}
klumo::Error notFound(std::string desc) {
  return refusal(klumo::rpc::ErrNotFound, std::move(desc));
}
klumo::Error conflict(std::string desc) {
  return refusal(klumo::rpc::ErrConflict, std::move(desc));
}

}  // namespace lumod::state
