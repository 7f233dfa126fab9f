/*
 * Turns a status, a body length and an AnswerShape into the text of an answer's head. It only
 * builds strings; sending them and closing the connection are left to the caller.
 */
#include "lumod/server/http_answer.h"

#include <fmt/format.h>

namespace lumod::server {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Any other status gets this phrase after its own number, so a new status needs a case above.
    default: return "Internal Server Error";
  }
}

// The appends follow the headers' name order, so a new header has to go in at its place. Either
// the close line or the Keep-Alive terms appear, not both.
std::string answerHead(int status, size_t bodyBytes, AnswerShape shape) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", status, reasonPhrase(status));
  if (shape.head) head += "Accept-Ranges: bytes\r\n";
  if (shape.announceClose) head += "Connection: close\r\n";
  head += fmt::format("Content-Length: {}\r\nContent-Type: {}\r\n", bodyBytes, shape.contentType);
  if (!shape.announceClose) {
    head += fmt::format("Keep-Alive: timeout={}, max={}\r\n", shape.keepAlive.seconds,
                        shape.keepAlive.maxRequests);
  }
  head += "\r\n";
  return head;
}

}  // namespace lumod::server
