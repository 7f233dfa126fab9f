// One client connection of lumod's HTTP front, driven by events: while it
// waits for a request it holds a socket and a buffer, never a thread, so
// idle clients cannot lock others out. Requests are read, handed to the
// service, answered and logged one at a time, in order. The same code serves
// plain TCP and TLS: the stream is a parameter (http_connection.cc makes the
// two kinds), and only the start and the end of a connection differ.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/optional.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lumod/server/exchange.h"

namespace lumod::state {
class Metrics;
}

namespace lumod::server {

// What a server's stop needs of each open connection.
class Stoppable {
 public:
  virtual ~Stoppable() = default;
  // At a stop: a connection between requests closes now, one that is
  // answering closes once its answer is out.
  virtual void stopSoon() = 0;
};

// What the connections of one server share.
struct Serving {
  std::function<Reply(const Incoming&)> handler;
  std::function<void(const std::string&)> log;
  state::Metrics* metrics = nullptr;  // counts each answer when set
  std::mutex logMu;                   // one log call at a time
  std::atomic<bool> stopping{false};

  std::mutex liveMu;
  std::map<const void*, std::weak_ptr<Stoppable>> live;  // to close them at a stop

  void writeLog(const std::string& line);
};

// Stream is boost::beast::tcp_stream, or a boost::beast::ssl_stream over one.
template <class Stream>
class Connection : public Stoppable, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // `streamArgs` make the stream: the accepted socket, and for TLS the context.
  template <class... StreamArgs>
  explicit Connection(Serving& serving, StreamArgs&&... streamArgs)
      : stream_(std::forward<StreamArgs>(streamArgs)...), serving_(serving) {}
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start();
  void stopSoon() override;

 private:
  enum class Phase { Idle, Reading, Answering };
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void waitForRequest();
  void beginRequest();
  void onHeader(boost::beast::error_code ec);
  void readBody();
  void onUnreadable(boost::beast::error_code ec);
  void handle();
  // Answers with the JSON refusal of `status` and closes: the rest of the
  // request cannot be trusted to be where a next request would begin.
  void refuse(int status);
  void send(const Reply& reply, bool head, bool announceClose);
  void onSent(boost::beast::error_code ec);
  // Ends the connection once the client has read the last answer.
  void finish();
  void drain();

  // The TCP stream under the stream: timeouts and closing.
  boost::beast::tcp_stream& tcp();

  Stream stream_;
  Serving& serving_;
  boost::beast::flat_buffer buffer_;
  boost::optional<Parser> parser_;
  Phase phase_ = Phase::Idle;
  std::chrono::steady_clock::time_point start_;  // the request's first byte
  int served_ = 0;
  bool closeAfter_ = false;
  std::string head_, body_;
  int status_ = 0;
  int route_ = -1;
  std::string note_;
};

}  // namespace lumod::server
