// The HTTP client: sends a request through its transport and follows
// redirects itself, so each hop passes through the transport (and a signer
// wrapped around it) anew.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "http/request.h"
#include "http/transport.h"

namespace klumo::http {

// A failed exchange: `Get "http://host/path": <cause>`. The cause stays
// reachable through Error::as<T>().
class URLError : public ErrorBase {
 public:
  URLError(std::string op, std::string url, Error cause)
      : op_(std::move(op)), url_(std::move(url)), cause_(std::move(cause)) {}
  std::string text() const override;
  const ErrorBase* cause() const override { return cause_.impl().get(); }
  const std::string& op() const { return op_; }
  const std::string& url() const { return url_; }
  const Error& err() const { return cause_; }

 private:
  std::string op_, url_;
  Error cause_;
};

// "Get" for "GET": how a failure names the method.
std::string urlErrorOp(std::string_view method);

class Client {
 public:
  // A null transport means DefaultTransport().
  explicit Client(std::shared_ptr<Transport> transport = nullptr);

  // Sends `req`, following up to 10 redirects: 301, 302 and 303 turn into a
  // GET without body (HEAD stays HEAD), 307 and 308 keep method and body.
  // A redirect from https to http, or to another scheme, host or port, is
  // refused, naming both URLs; one within the first request's origin is
  // followed.
  // Every failure is a URLError naming the method and URL of the hop that
  // failed.
  Result<std::unique_ptr<Response>> Do(const Ctx& ctx, std::unique_ptr<Request> req);

  const std::shared_ptr<Transport>& transport() const { return transport_; }

 private:
  std::shared_ptr<Transport> transport_;
};

}  // namespace klumo::http
