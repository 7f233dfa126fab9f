// The service error of the controller protocol: what every controller
// operation hands to the command layer when the controller refuses a request.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/error.h"

namespace klumo::rpc {

class HTTPError : public ErrorBase {
 public:
  using ExtraMap = std::map<std::string, nlohmann::json>;

  HTTPError(int code, std::string err, std::string desc);
  HTTPError(int code, std::string err, std::string desc, ExtraMap extra);

  int Code() const { return code_; }
  const std::string& Err() const { return err_; }
  const std::string& Desc() const { return desc_; }
  // A copy of the extra members (empty when there are none), so callers
  // cannot change the error through it.
  ExtraMap Extra() const;
  bool HasExtra() const { return static_cast<bool>(extra_); }

  // `Err: "NotFound" Desc: "Resource is not found." Code: 404`, followed by
  // ` Extra: map[k:v ...]` when extra members are present.
  std::string Error() const;
  std::string text() const override { return Error(); }

  // Exact, case-sensitive comparisons of the error word; the code is not
  // looked at.
  bool IsInvalidArgs() const { return err_ == "InvalidArgs"; }
  bool IsUnauthorized() const { return err_ == "Unauthorized"; }
  bool IsForbidden() const { return err_ == "Forbidden"; }
  bool IsNotFound() const { return err_ == "NotFound"; }
  bool IsConflict() const { return err_ == "Conflict"; }
  bool IsInternalError() const { return err_ == "InternalError"; }

 private:
  int code_;
  std::string err_;
  std::string desc_;
  // Behind a pointer, so that the JSON library is parsed only by the files
  // that read the members: every command sees this class.
  std::shared_ptr<const ExtraMap> extra_;
};

// An Error holding an HTTPError without extra members.
klumo::Error NewHTTPError(int code, std::string err, std::string desc);

// The service's standard errors.
extern const HTTPError ErrInvalidArgs;
extern const HTTPError ErrUnauthorized;
extern const HTTPError ErrForbidden;
extern const HTTPError ErrNotFound;
extern const HTTPError ErrConflict;
extern const HTTPError ErrInternalError;

// How a JSON value of the extra members prints inside `map[...]`: texts
// bare, numbers in their shortest form, lists as `[a b]`, objects as
// `map[k:v]` with sorted keys, null as `<nil>`.
std::string formatValue(const nlohmann::json& v);

}  // namespace klumo::rpc
