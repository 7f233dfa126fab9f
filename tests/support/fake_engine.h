// A scripted stand-in for the Docker Engine, for what the real Engine cannot
// be made to do on demand: answer with an old version, stay silent, match
// zero or two images, break a stream, refuse with 401. It listens on a unix
// socket (or loopback TCP), speaks just enough HTTP/1.1, records every
// request and answers from the replies a test scripted.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace klumo::testing {

struct EngineRequest {
  std::string method;
  std::string target;                                        // raw path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string body;

  std::string path() const { return target.substr(0, target.find('?')); }
  bool hasHeader(const std::string& name) const;
  // The first value of the header `name` (any case), "" when absent.
  std::string header(const std::string& name) const;
};

struct EngineReply {
  int status = 200;
  std::string contentType = "application/json";
  // Sent in order with chunked transfer encoding, `pause` before each.
  std::vector<std::string> chunks;
  std::chrono::milliseconds pause{0};
  // Say nothing for this long (or until the client gives up) before answering.
  std::chrono::milliseconds silence{0};
  // Close the connection after the chunks instead of ending the body.
  bool hangUp = false;

  static EngineReply json(int status, std::string body);
};

class FakeEngine {
 public:
  // Listens on `socketPath` (a unix socket) or, when it is empty, on an
  // ephemeral loopback TCP port.
  explicit FakeEngine(std::string socketPath = {});
  ~FakeEngine();
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  // "unix:///path" or "tcp://127.0.0.1:PORT".
  std::string address() const;

  // Answers the next request for `method` and `path` (the query is not
  // looked at) with `reply`. Replies for one route are used once each, in the
  // order given; a request without a reply gets 404.
  void expect(const std::string& method, const std::string& path, EngineReply reply);

  // Every request received so far, in order.
  std::vector<EngineRequest> requests() const;
  // Replies scripted but never asked for.
  std::vector<std::string> unused() const;

 private:
  void acceptLoop();
  void serve(int fd);
  bool answer(int fd, const EngineRequest& req);
  EngineReply take(const EngineRequest& req);

  std::string socketPath_;
  int port_ = 0;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> connections_;
  std::map<std::string, std::vector<EngineReply>> replies_;
  std::vector<EngineRequest> requests_;
};

}  // namespace klumo::testing
