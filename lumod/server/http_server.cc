#include "lumod/server/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "lumod/server/http_connection.h"
#include "lumod/server/tls_context.h"

namespace lumod::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Handlers run on the serving threads, so a slow operation holds one of
// them; as many as cores, and never fewer than eight.
unsigned servingThreads() { return std::max(8u, std::thread::hardware_concurrency()); }

// Every open connection holds a descriptor: take all the process may have.
void raiseDescriptorLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace

struct HttpServer::Impl {
  // Declared before the io_context: connections still queued there when it
  // goes find their Serving alive.
  Serving serving;
  net::io_context ioc{static_cast<int>(servingThreads())};
  // The acceptor, its pause and the stop take turns on one strand.
  net::strand<net::io_context::executor_type> turns{net::make_strand(ioc)};
  tcp::acceptor acceptor{turns};
  net::steady_timer pause{turns};
  std::optional<net::ssl::context> tls;

  void accept() {
    acceptor.async_accept(
        net::make_strand(ioc), [this](boost::system::error_code ec, tcp::socket s) {
          if (!acceptor.is_open()) return;
          if (ec) {
            // Out of descriptors, most likely: try again shortly rather than
            // spin.
            pause.expires_after(std::chrono::milliseconds(50));
            pause.async_wait([this](boost::system::error_code) { accept(); });
            return;
          }
          boost::system::error_code ignored;
          // An answer leaves in one write, but the head of a kept-alive
          // connection's next answer must not wait for the client's delayed ACK.
          s.set_option(tcp::no_delay(true), ignored);
          if (tls) {
            using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
            std::make_shared<Connection<Tls>>(serving, std::move(s), *tls)->start();
          } else {
            std::make_shared<Connection<boost::beast::tcp_stream>>(serving, std::move(s))->start();
          }
          accept();
        });
  }

  void stopServing() {
    serving.stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    pause.cancel();
    std::vector<std::shared_ptr<Stoppable>> open;
    {
      std::lock_guard<std::mutex> lock(serving.liveMu);
      for (auto& [raw, weak] : serving.live) {
        if (auto c = weak.lock()) open.push_back(std::move(c));
      }
    }
    for (auto& c : open) c->stopSoon();
  }
};

HttpServer::HttpServer(Handler handler, LogSink log) : impl_(std::make_unique<Impl>()) {
  impl_->serving.handler = std::move(handler);
  impl_->serving.log = std::move(log);
}

HttpServer::~HttpServer() = default;

klumo::Error HttpServer::useTls(const std::string& certFile, const std::string& keyFile) {
  impl_->tls.emplace(net::ssl::context::tls_server);
  if (auto err = loadTlsContext(*impl_->tls, certFile, keyFile)) {
    impl_->tls.reset();
    return err;
  }
  return {};
}

bool HttpServer::tls() const { return impl_->tls.has_value(); }

void HttpServer::countInto(state::Metrics& metrics) { impl_->serving.metrics = &metrics; }

klumo::Error HttpServer::bind(const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos)
    return klumo::newError("listen address needs HOST:PORT: " + listen);
  std::string host = listen.substr(0, colon);
  int port = 0;
  try {
    size_t used = 0;
    port = std::stoi(listen.substr(colon + 1), &used);
    if (used != listen.size() - colon - 1) port = -1;
  } catch (...) {
    port = -1;
  }
  if (port < 0 || port > 65535) return klumo::newError("bad port in listen address: " + listen);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  if (ec || found.empty()) return klumo::newError("cannot listen on " + listen);
  tcp::endpoint at = found.begin()->endpoint();
  auto& a = impl_->acceptor;
  a.open(at.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  // A burst of clients (32 klumoctl processes at once) must not overflow the queue.
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    a.close(ignored);
    return klumo::newError("cannot listen on " + listen);
  }
  port_ = a.local_endpoint(ec).port();
  loopback_ = at.address().is_loopback();
  wildcard_ = at.address().is_unspecified();
  raiseDescriptorLimit();
  return {};
}

void HttpServer::serve() {
  if (stopRequested_ || !impl_->acceptor.is_open()) return;
  impl_->accept();
  std::vector<std::thread> more;
  for (unsigned i = 1; i < servingThreads(); ++i) more.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : more) t.join();
}

void HttpServer::stop() {
  stopRequested_ = true;
  // Runs on a serving thread once serve() is under way; a stop before it is
  // seen by serve() itself.
  net::post(impl_->turns, [impl = impl_.get()] { impl->stopServing(); });
}

}  // namespace lumod::server
