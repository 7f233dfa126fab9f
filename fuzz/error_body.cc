// A refusal's body as the controller (or anything in between) sends it: the
// error record is built from any bytes, under a JSON or another content type,
// and becomes the service error the commands show.
#include <cstdint>
#include <string>

#include "http/body.h"
#include "http/request.h"
#include "rpc/error_info.h"
#include "rpc/http_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool json = data[0] & 1;
  const int code = 300 + data[0] % 300;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  klumo::http::Response resp;
  resp.statusCode = code;
  resp.status = std::to_string(code) + " " + klumo::http::StatusText(code);
  resp.header.Set("Content-Type", json ? "application/json; charset=utf-8" : "text/html");
  resp.contentLength = static_cast<int64_t>(bytes.size());
  auto body = klumo::http::stringBody(bytes);
  struct Borrowed : klumo::http::Body {
    explicit Borrowed(klumo::http::Body& b) : inner(b) {}
    klumo::Result<size_t> Read(char* buf, size_t n) override { return inner.Read(buf, n); }
    klumo::http::Body& inner;
  };
  resp.body = std::make_unique<Borrowed>(*body);
  klumo::Error err = klumo::rpc::toHTTPError(klumo::rpc::ResponseError(resp));
  (void)err.text();
  return 0;
}
