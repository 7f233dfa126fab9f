#include "api/client.h"

#include "api/calls.h"
#include "api/found_logs.h"
#include "auth/keltomac.h"
#include "rpc/client.h"
#include "rpc/error_info.h"

namespace klumo::api {

Client::Client(Config config) : config_(std::move(config)) {
  auto signer = std::make_shared<auth::Transport>(auth::Mac{config_.AccessKey, config_.SecretKey},
                                                  config_.Transport);
  rpc_ = std::make_unique<rpc::Client>(std::move(signer), config_.TZ);
}

Client::~Client() = default;

std::shared_ptr<Client> New(Config config) { return std::make_shared<Client>(std::move(config)); }

std::string Calls::url(const std::string& path, const Query& query) const {
  std::string u = c_.config_.Host + Client::ApiPrefix + path;
  if (!query.empty()) u += "?" + query.encode();
  return u;
}

Error Calls::call(const Ctx& ctx, const Decode* result, std::string_view method,
                  const std::string& url) const {
  return rpc::toHTTPError(c_.rpc_->Call(ctx, result, method, url));
}

Result<FoundLogs> Calls::getLogs(const Ctx& ctx, const std::string& url, LineSink* sink) const {
  FoundLogs out;
  rpc::LargeAnswer answer;
  answer.read = [&out, sink](http::Body& body, int64_t length) {
    return readFoundLogs(body, length, out, sink);
  };
  answer.limit = MaxLogSearchBody;
  Error err = rpc::toHTTPError(c_.rpc_->CallLarge(ctx, answer, url));
  return {std::move(out), std::move(err)};
}

Error Calls::callJson(const Ctx& ctx, const Decode* result, std::string_view method,
                      const std::string& url, std::string json) const {
  return rpc::toHTTPError(c_.rpc_->CallWithJson(ctx, result, method, url, std::move(json)));
}

}  // namespace klumo::api
