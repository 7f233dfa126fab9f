// One request on the wire through libcurl's multi interface. The exchange
// is driven only while someone waits on it: first until the response head
// has arrived, then, as the body is read, until more bytes are there. So a
// streamed body (a progress stream) is read as it arrives, and a done
// context is noticed within one short poll.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/context.h"
#include "http/curl_options.h"
#include "http/curl_pool.h"
#include "http/request.h"

namespace klumo::http {

class CurlExchange {
 public:
  CurlExchange(std::shared_ptr<CurlPool> pool, Ctx ctx);
  ~CurlExchange();
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  // Sets up and starts `req`.
  Error start(Request& req);
  // Waits for the response head. The body stays with the exchange.
  Result<std::unique_ptr<Response>> awaitHead();
  // Reads body bytes as they arrive.
  Result<size_t> read(char* buf, size_t n);
  // Stops the transfer (when not finished) and returns the handles.
  void close();

 private:
  static size_t onHeader(char* data, size_t size, size_t n, void* self);
  static size_t onWrite(char* data, size_t size, size_t n, void* self);
  static size_t onRead(char* data, size_t size, size_t n, void* self);

  // Drives the transfer until `ready()` holds or it ends.
  template <class Ready>
  void pump(Ready ready);
  void finish(CURLcode code);
  Error failure() const;
  void moved() { lastMoved_ = std::chrono::steady_clock::now(); }

  std::shared_ptr<CurlPool> pool_;
  Ctx ctx_;
  std::unique_ptr<CurlHandles> h_;
  CurlHeaderList headerLines_;  // in use while the transfer runs
  bool attached_ = false;       // the easy handle is in the multi handle
  std::string target_;          // "host:port" or the socket path, for messages
  bool unix_ = false;
  // Method and URL, for a stall noticed while the body is read.
  std::string op_, url_;
  // When a byte last went out or came in.
  std::chrono::steady_clock::time_point lastMoved_;

  // Request body.
  std::shared_ptr<Body> reqBody_;
  int64_t reqLength_ = 0;
  int64_t sent_ = 0;
  Error reqBodyErr_;

  // Response.
  std::unique_ptr<Response> resp_;
  bool headDone_ = false;
  std::string buf_;
  size_t bufOff_ = 0;
  // The room of a read() waiting with buf_ empty, and how much of it is
  // filled.
  struct Room {
    char* to = nullptr;
    size_t room = 0;
    size_t got = 0;
  } direct_;
  bool paused_ = false;

  bool done_ = false;
  bool closed_ = false;
  CURLcode result_ = CURLE_OK;
  Error abortErr_;
};

}  // namespace klumo::http
