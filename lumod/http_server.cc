#include "lumod/http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "http/header.h"
#include "lumod/access_log.h"
#include "lumod/refusal.h"

namespace lumod {
namespace {

using Clock = std::chrono::steady_clock;

// The start of the request the current worker thread serves and the note
// its handler left for the log: set before routing, read by the access log,
// so that answers httplib makes itself (413, a malformed request) are timed
// and logged as well.
thread_local Clock::time_point requestStart;
thread_local std::string requestNote;

Incoming toIncoming(const httplib::Request& req) {
  Incoming in;
  in.method = req.method;
  in.target = req.target;
  for (const auto& [k, v] : req.headers) in.headers.emplace_back(klumo::http::CanonicalHeaderKey(k), v);
  in.body = req.body;
  return in;
}

void writeReply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  res.set_content(reply.body, "application/json");
  requestNote = reply.note;
}

// httplib listens with a backlog of 5, so a burst of clients (32 klumoctl
// processes at once) overflows it and the dropped ones retry a second later.
// Linux lets a second listen() on the same socket raise the backlog; the
// socket is found as the one listening on our port.
void widenBacklog(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t len = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
    sockaddr_storage addr{};
    socklen_t alen = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
    int bound = addr.ss_family == AF_INET
                    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                    : addr.ss_family == AF_INET6
                          ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                          : -1;
    if (bound == port) ::listen(fd, SOMAXCONN);
  }
}

}  // namespace

HttpServer::HttpServer(Handler handler, LogSink log)
    : handler_(std::move(handler)), log_(std::move(log)), server_(std::make_unique<httplib::Server>()) {
  auto& s = *server_;
  s.set_payload_max_length(kMaxBodyBytes);
  // An answer leaves in two writes (head, then body). Without TCP_NODELAY the
  // body of every later request on a kept-alive connection waits for the
  // client's delayed ACK: 40 ms a request. Accepted sockets inherit it.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // A stop waits for idle kept-alive connections to time out: keep that
  // short, clients reconnect when they need to.
  s.set_keep_alive_timeout(1);
  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = Clock::now();
    requestNote.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    writeReply(handler_(toIncoming(req)), res);
  };
  s.Get(".*", serve);
  s.Post(".*", serve);
  s.Put(".*", serve);
  s.Delete(".*", serve);
  s.Patch(".*", serve);
  s.Options(".*", serve);
  // Answers that httplib gives on its own (too large, bad request line)
  // still carry the JSON error body every client of ours expects.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    writeReply(refusalForStatus(res.status), res);
  });
  s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    auto took = Clock::now() - requestStart;
    std::string line = accessLogLine(req.method, req.path, res.status, took,
                                     req.get_header_value("X-Reqid"),
                                     requestNote);
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    log_(line);
  });
}

HttpServer::~HttpServer() = default;

klumo::Error HttpServer::bind(const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) return klumo::newError("listen address needs HOST:PORT: " + listen);
  std::string host = listen.substr(0, colon);
  int port = 0;
  try {
    port = std::stoi(listen.substr(colon + 1));
  } catch (...) {
    return klumo::newError("bad port in listen address: " + listen);
  }
  if (port < 0 || port > 65535) return klumo::newError("bad port in listen address: " + listen);
  if (port == 0) {
    port_ = server_->bind_to_any_port(host);
    if (port_ < 0) port_ = 0;
  } else if (server_->bind_to_port(host, port)) {
    port_ = port;
  }
  if (port_ == 0) return klumo::newError("cannot listen on " + listen);
  widenBacklog(port_);
  return {};
}

void HttpServer::serve() {
  started_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  finished_ = true;
}

void HttpServer::stop() {
  stopRequested_ = true;
  // httplib ignores a stop that comes before its accept loop is running, so
  // keep asking until the loop has ended.
  while (started_ && !finished_) {
    server_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace lumod
