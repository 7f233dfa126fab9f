// lumod's HTTP front: one address served by a few threads that wait on
// every connection at once (Boost.Beast over Asio), so idle or slow clients
// cost a socket each and never a thread; plain HTTP, or HTTPS once given a
// certificate. Every request, whatever its method or path, goes to one
// handler; bodies over the size limit are refused; one access-log line is
// written per answer, and each answer is counted in the metrics.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "lumod/server/exchange.h"

namespace lumod::state {
class Metrics;
}

namespace lumod::server {

// Bodies above this are refused with 413 before they are read.
inline constexpr size_t kMaxBodyBytes = 1 << 20;

class HttpServer {
 public:
  using Handler = std::function<Reply(const Incoming&)>;
  // Receives each access-log line (with its line break), one call at a time,
  // just after the answer went out.
  using LogSink = std::function<void(const std::string&)>;

  // An empty `log` writes no access log.
  HttpServer(Handler handler, LogSink log);
  ~HttpServer();

  // Serves TLS with the PEM certificate chain and key in these files; before
  // bind(). Fails, saying which and why, when a file cannot be read or the
  // key does not belong to the certificate.
  klumo::Error useTls(const std::string& certFile, const std::string& keyFile);
  // Counts every answer into `metrics` (as the process's metrics do).
  void countInto(state::Metrics& metrics);

  // Binds host:port ("127.0.0.1:3214"; port 0 picks a free one).
  klumo::Error bind(const std::string& listen);
  // The port actually bound, and what kind of address it is on.
  int port() const { return port_; }
  bool loopback() const { return loopback_; }
  bool wildcard() const { return wildcard_; }
  bool tls() const;
  // Serves until stop(); returns when every connection has ended.
  void serve();
  // Safe from any thread, also before serve() has started. Answers under
  // way are finished and logged; idle connections are closed.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool loopback_ = false, wildcard_ = false;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace lumod::server
