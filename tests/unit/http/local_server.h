// An in-process HTTP server on an ephemeral loopback port for transport
// tests: it runs on its own thread and stops when the fixture goes away.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace klumo::testing {

template <class ServerT = httplib::Server>
class LocalServerT {
 public:
  template <class... A>
  explicit LocalServerT(A&&... args) : server(std::forward<A>(args)...) {}
  ~LocalServerT() { stop(); }

  // Binds to 127.0.0.1 on a free port and starts serving.
  void start() {
    // Without it the server's separate writes of head and body wait for the
    // client's delayed acknowledgement, some 40 ms per exchange.
    server.set_tcp_nodelay(true);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() only stops a server that is already listening.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string url(const std::string& path) const {
    return scheme() + "://127.0.0.1:" + std::to_string(port) + path;
  }
  std::string scheme() const { return std::is_same_v<ServerT, httplib::Server> ? "http" : "https"; }

  ServerT server;
  int port = 0;
  std::thread thread;
};

using LocalServer = LocalServerT<>;

}  // namespace klumo::testing
