// The bytes of an answer's head as lumod has always written them: the status
// line, then the headers in name order, then the blank line. Clients and the
// end-to-end suites see exactly these bytes, whatever serves the socket.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumod::server {

// What a kept-alive connection announces and holds to: idle seconds and
// requests per connection.
struct KeepAlive {
  int seconds;
  int maxRequests;
};
inline constexpr KeepAlive kPlainKeepAlive{1, 5};
// A new TLS connection costs a handshake (two more round trips and a key
// exchange), so a TLS client keeps its connection longer and for more.
inline constexpr KeepAlive kTlsKeepAlive{5, 1000};

struct AnswerShape {
  bool head = false;           // a HEAD request: the length of a body that is not sent
  bool announceClose = false;  // "Connection: close" instead of the keep-alive terms
  std::string_view contentType = "application/json";
  KeepAlive keepAlive = kPlainKeepAlive;
};

// The reason phrase lumod writes after a status code.
const char* reasonPhrase(int status);

std::string answerHead(int status, size_t bodyBytes, AnswerShape shape);

// The interim answer to "Expect: 100-continue".
inline constexpr const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace lumod::server
