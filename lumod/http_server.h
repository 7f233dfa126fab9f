// lumod's HTTP front: a cpp-httplib server on one loopback address that hands
// every request, whatever its method or path, to one handler, refuses bodies
// over the size limit, and writes one access-log line per request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "lumod/exchange.h"

namespace httplib {
class Server;
}

namespace lumod {

// Bodies above this are refused with 413 before they are read.
inline constexpr size_t kMaxBodyBytes = 1 << 20;

class HttpServer {
 public:
  using Handler = std::function<Reply(const Incoming&)>;
  // Receives each access-log line (with its line break), one call at a time.
  // httplib calls it just after the answer went out.
  using LogSink = std::function<void(const std::string&)>;

  HttpServer(Handler handler, LogSink log);
  ~HttpServer();

  // Binds host:port ("127.0.0.1:3214"; port 0 picks a free one).
  klumo::Error bind(const std::string& listen);
  // The port actually bound.
  int port() const { return port_; }
  // Serves until stop(); returns when the listener has closed.
  void serve();
  // Safe from any thread, also before serve() has started.
  void stop();

 private:
  Handler handler_;
  LogSink log_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> started_{false}, finished_{false}, stopRequested_{false};
};

}  // namespace lumod
