#include "rpc/error_info.h"

#include <nlohmann/json.hpp>

#include "rpc/http_error.h"
#include "text/json_text.h"

namespace klumo::rpc {

std::string ErrorInfo::Error() const { return Err.empty() ? http::StatusText(Code) : Err; }

std::string ErrorInfo::ErrorDetail() const {
  text::JsonWriter w;
  w.beginObject();
  w.key("error").string(Err);
  w.key("desc").string(Desc);
  w.key("reqid").string(Reqid);
  w.key("details");
  text::writeJson(w, Details);
  w.key("code").integer(Code);
  w.endObject();
  return w.take();
}

std::pair<std::string, std::string> parseError(http::Body& body) {
  auto all = http::readAll(body, -1, MaxResponseBody);
  if (all.err) return {all.err.text(), ""};
  // A body that is not one JSON object leaves nothing to pick from.
  auto doc = nlohmann::json::parse(all.value, nullptr, false);
  if (doc.is_object()) {
    auto err = doc.find("error");
    if (err != doc.end() && err->is_string()) {
      auto desc = doc.find("desc");
      std::string d = desc != doc.end() && desc->is_string() ? desc->get<std::string>() : "";
      return {err->get<std::string>(), d};
    }
  }
  return {all.value, ""};
}

klumo::Error ResponseError(http::Response& resp) {
  auto info = std::make_shared<ErrorInfo>();
  info->Reqid = resp.header.Get("X-Reqid");
  if (resp.header.Has("X-Log")) info->Details = resp.header.Values("X-Log");
  info->Code = resp.statusCode;
  if (resp.statusCode > 299 && resp.contentLength != 0 &&
      resp.header.Get("Content-Type").find("application/json") != std::string::npos) {
    std::tie(info->Err, info->Desc) = parseError(*resp.body);
  }
  return klumo::Error(std::move(info));
}

klumo::Error toHTTPError(const klumo::Error& err) {
  const auto* info = dynamic_cast<const ErrorInfo*>(err.impl().get());
  if (info == nullptr) return err;
  return NewHTTPError(info->Code, info->Error(), info->Desc);
}

}  // namespace klumo::rpc
