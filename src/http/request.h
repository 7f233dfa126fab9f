// One HTTP request and one response, as transports exchange them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/body.h"
#include "http/header.h"
#include "http/url.h"

namespace klumo::http {

struct Request {
  std::string method;  // "GET", "POST", ...
  Url url;
  Header header;
  // Absent for a request without a body.
  std::shared_ptr<Body> body;
  // The declared length of `body`: 0 for none, -1 when not declared (the
  // body is then sent in chunks).
  int64_t contentLength = 0;
  // Makes a fresh copy of the body, so that a redirect that keeps the
  // method (307, 308) can send it again. Absent when that is impossible.
  std::function<Result<std::shared_ptr<Body>>()> getBody;
};

// A request for `method` and `url` with the given body (may be null) and
// declared length. Fails when `url` does not parse.
Result<std::unique_ptr<Request>> NewRequest(std::string method, std::string_view url,
                                            std::shared_ptr<Body> body = nullptr,
                                            int64_t contentLength = 0);

// A request whose body is `bytes`, with its length declared and getBody set.
Result<std::unique_ptr<Request>> NewRequestWithBytes(std::string method, std::string_view url,
                                                     std::string bytes);

struct Response {
  int statusCode = 0;
  std::string status;  // "200 OK": the code and the server's reason phrase
  Header header;
  // From the Content-Length header; -1 when the server declared none.
  int64_t contentLength = -1;
  // Never null. Read it to the end and close it (drainAndClose) so that the
  // connection can be reused; until then it may hold a connection.
  std::unique_ptr<Body> body;
};

// The standard reason phrase of `code` ("Not Found"), or empty.
std::string StatusText(int code);

}  // namespace klumo::http
