#include <memory>

#include "http/curl_exchange.h"
#include "http/curl_pool.h"
#include "http/transport.h"

namespace klumo::http {

namespace {

// The response body: the rest of the exchange, read on demand.
class ExchangeBody : public Body {
 public:
  explicit ExchangeBody(std::shared_ptr<CurlExchange> x) : x_(std::move(x)) {}
  ~ExchangeBody() override { x_->close(); }
  Result<size_t> Read(char* buf, size_t n) override { return x_->read(buf, n); }
  void Close() override { x_->close(); }

 private:
  std::shared_ptr<CurlExchange> x_;
};

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(const CurlOptions& options) : pool_(std::make_shared<CurlPool>(options)) {}

  Result<std::unique_ptr<Response>> RoundTrip(const Ctx& ctx, Request& req) override {
    if (ctx) {
      if (Error e = ctx->err()) return e;
    }
    auto x = std::make_shared<CurlExchange>(pool_, ctx);
    if (Error e = x->start(req)) return e;
    auto head = x->awaitHead();
    if (head.err) return head.err;
    head.value->body = std::make_unique<ExchangeBody>(std::move(x));
    return std::move(head.value);
  }

 private:
  std::shared_ptr<CurlPool> pool_;
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport(const CurlOptions& options) {
  return std::make_shared<CurlTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  static const std::shared_ptr<Transport> t = NewCurlTransport();
  return t;
}

}  // namespace klumo::http
