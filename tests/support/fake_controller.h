// An in-process stand-in for the controller, for tests that need its HTTP
// side: it listens on a loopback port of its own, answers the exchanges a
// test registered, and records every request exactly as it arrived.
//
//   FakeController fake;
//   fake.expect("GET", "/v1/evons").reply(200, R"([{"name":"app1"}])");
//   ... point the client or klumoctl at fake.url() ...
//   EXPECT_EQ(fake.received()[0].header("X-Reqid").size(), 16u);
//
// A stub matches the method and the request target (raw path, and "?" plus
// the raw query when the request has one) byte for byte, and is used once;
// stubs are tried in the order they were registered. When the fake is
// destroyed (or verify() is called) the test fails for every request no
// stub matched and for every stub that was not used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace klumo::testing {

// One request as the fake received it.
struct ReceivedRequest {
  std::string method;
  std::string path;   // raw, still percent-encoded
  std::string query;  // raw, without "?"; empty when there was none
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The first value of header `name` (case-insensitive), or "".
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  // path plus "?" and query when there is one.
  std::string target() const;
};

class FakeController {
 public:
  // The answer to one registered exchange.
  class Stub {
   public:
    // Status and body; the body is sent as "application/json" unless a
    // Content-Type header is set.
    Stub& reply(int status, std::string body = "");
    Stub& header(std::string name, std::string value);
    // Sends the body in chunks, with no Content-Length.
    Stub& chunked();

   private:
    friend class FakeController;
    std::string method_, target_;
    int status_ = 200;
    std::string body_;
    std::vector<std::pair<std::string, std::string>> headers_;
    bool chunked_ = false;
    bool used_ = false;
  };

  FakeController();
  ~FakeController();
  FakeController(const FakeController&) = delete;
  FakeController& operator=(const FakeController&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string url() const;

  // Registers an exchange: `target` is the raw path, optionally followed by
  // "?" and the raw query ("/v1/evons/a%2Fb/instances?region=z0&release_ver=").
  Stub& expect(std::string method, std::string target);

  // Every request so far, in arrival order.
  std::vector<ReceivedRequest> received() const;

  // Writes a hosts-config file naming url() as "lumo-controller" into `dir`
  // and returns its path.
  std::string writeHostsConfig(const std::string& dir) const;

  // Fails the running test for unmatched requests and unused stubs, then
  // forgets them so that the destructor does not report them again.
  void verify();

 private:
  struct Server;
  std::unique_ptr<Server> server_;
  int port_ = 0;

  mutable std::mutex mu_;
  std::vector<std::unique_ptr<Stub>> stubs_;
  std::vector<ReceivedRequest> received_;
  std::vector<std::string> unexpected_;
};

}  // namespace klumo::testing
