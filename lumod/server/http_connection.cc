#include "lumod/server/http_connection.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <exception>
#include <string_view>

#include "http/header.h"
#include "lumod/server/access_log.h"
#include "lumod/server/http_answer.h"
#include "lumod/server/http_server.h"
#include "lumod/server/reply.h"
#include "lumod/state/metrics.h"

namespace lumod::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Once a request's first byte is in, the rest has this long to arrive; an
// answer has as long to leave.
constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kWriteTime = std::chrono::seconds(10);
// After an answer that ends the connection, what the client still sends is
// read and dropped this long, so that closing does not reset the answer away.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr size_t kMaxTargetBytes = 8192;
constexpr size_t kMaxHeaderLineBytes = 8192;
constexpr uint32_t kMaxHeadBytes = 64 * 1024;
// What an idle connection reads into: small, as thousands may be waiting.
constexpr size_t kReadChunk = 1024;

bool oneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  for (std::string_view m : set) {
    if (s == m) return true;
  }
  return false;
}

// The refusal a request head earns before any handler sees it, or 0.
int headRefusal(const http::request<http::string_body>& req) {
  if (req.version() != 10 && req.version() != 11) return 400;
  std::string_view method(req.method_string().data(), req.method_string().size());
  if (oneOf(method, {"CONNECT", "TRACE", "PRI"})) return 404;  // methods lumod has no operation for
  if (!oneOf(method, {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"})) return 400;
  if (req.target().size() > kMaxTargetBytes) return 414;
  for (const auto& f : req) {
    if (f.name_string().size() + 2 + f.value().size() > kMaxHeaderLineBytes) return 400;
  }
  return 0;
}

// Whether the first line of the buffered input, the request line, is past
// the target limit: an over-long head that is an over-long target.
bool requestLineTooLong(const beast::flat_buffer& buffer) {
  std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
  auto eol = data.find("\r\n");
  return (eol == std::string_view::npos ? data.size() : eol) > kMaxTargetBytes;
}

std::string text(beast::string_view s) { return std::string(s.data(), s.size()); }

using TlsStream = beast::ssl_stream<beast::tcp_stream>;
template <class Stream>
constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
template <class Stream>
constexpr KeepAlive kKeepAlive = kTls<Stream> ? kTlsKeepAlive : kPlainKeepAlive;

}  // namespace

void Serving::writeLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMu);
  log(line);
}

template <class Stream>
Connection<Stream>::~Connection() {
  std::lock_guard<std::mutex> lock(serving_.liveMu);
  serving_.live.erase(this);
}

template <class Stream>
beast::tcp_stream& Connection<Stream>::tcp() {
  return beast::get_lowest_layer(stream_);
}

template <class Stream>
void Connection<Stream>::start() {
  {
    std::lock_guard<std::mutex> lock(serving_.liveMu);
    serving_.live.emplace(this, std::weak_ptr<Stoppable>(this->shared_from_this()));
  }
  if constexpr (kTls<Stream>) {
    // The handshake has the time a request head has: a client that connects
    // and stays silent does not keep the socket for long.
    net::post(stream_.get_executor(), [self = this->shared_from_this()] {
      self->phase_ = Phase::Reading;
      self->tcp().expires_after(kRequestTime);
      self->stream_.async_handshake(net::ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->tcp().close();
        self->waitForRequest();
      });
    });
  } else {
    net::post(stream_.get_executor(),
              [self = this->shared_from_this()] { self->waitForRequest(); });
  }
}

template <class Stream>
void Connection<Stream>::stopSoon() {
  net::post(stream_.get_executor(), [self = this->shared_from_this()] {
    if (self->phase_ != Phase::Answering) self->tcp().close();
  });
}

template <class Stream>
void Connection<Stream>::waitForRequest() {
  phase_ = Phase::Idle;
  if (serving_.stopping) return tcp().close();
  if (buffer_.size() > 0) return beginRequest();  // a pipelined request is already here
  buffer_.shrink_to_fit();  // the room a large body took is not kept while idle
  tcp().expires_after(std::chrono::seconds(kKeepAlive<Stream>.seconds));
  stream_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                            if (ec) return self->tcp().close();
                            self->buffer_.commit(n);
                            self->beginRequest();
                          });
}

template <class Stream>
void Connection<Stream>::beginRequest() {
  phase_ = Phase::Reading;
  start_ = Clock::now();
  parser_.emplace();
  parser_->header_limit(kMaxHeadBytes);
  parser_->body_limit(kMaxBodyBytes);
  tcp().expires_after(kRequestTime);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
}

template <class Stream>
void Connection<Stream>::onHeader(beast::error_code ec) {
  if (ec) return onUnreadable(ec);
  const auto& req = parser_->get();
  if (int status = headRefusal(req)) return refuse(status);
  if (parser_->is_done()) return handle();
  if (beast::iequals(req[http::field::expect], "100-continue")) {
    net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                     [self = this->shared_from_this()](beast::error_code wec, size_t) {
                       if (wec) return self->tcp().close();
                       self->readBody();
                     });
    return;
  }
  readBody();
}

template <class Stream>
void Connection<Stream>::readBody() {
  http::async_read(stream_, buffer_, *parser_,
                   [self = this->shared_from_this()](beast::error_code ec, size_t) {
                     if (ec) return self->onUnreadable(ec);
                     self->handle();
                   });
}

template <class Stream>
void Connection<Stream>::onUnreadable(beast::error_code ec) {
  if (ec == http::error::body_limit) return refuse(413);
  if (ec == http::error::header_limit) return refuse(requestLineTooLong(buffer_) ? 414 : 400);
  // A client that went away or fell silent gets no answer; bytes that are
  // not HTTP get a 400.
  if (ec.category() != http::make_error_code(http::error::end_of_stream).category() ||
      ec == http::error::end_of_stream || ec == http::error::partial_message) {
    return tcp().close();
  }
  refuse(400);
}

template <class Stream>
void Connection<Stream>::handle() {
  auto& req = parser_->get();
  Incoming in;
  in.method = text(req.method_string());
  in.target = text(req.target());
  for (const auto& f : req) {
    in.headers.emplace_back(klumo::http::CanonicalHeaderKey(text(f.name_string())),
                            text(f.value()));
  }
  in.body = std::move(req.body());
  Reply reply;
  try {
    reply = serving_.handler(in);
  } catch (const std::exception& e) {
    reply = refusalForStatus(500);
    reply.note = std::string("handler threw: ") + e.what();
  }
  ++served_;
  auto connection = req[http::field::connection];
  bool announceClose =
      served_ >= kKeepAlive<Stream>.maxRequests || beast::iequals(connection, "close");
  closeAfter_ = announceClose || (req.version() == 10 && !beast::iequals(connection, "keep-alive"));
  send(reply, in.method == "HEAD", announceClose);
}

template <class Stream>
void Connection<Stream>::refuse(int status) {
  closeAfter_ = true;
  send(refusalForStatus(status), false, false);
}

template <class Stream>
void Connection<Stream>::send(const Reply& reply, bool head, bool announceClose) {
  phase_ = Phase::Answering;
  status_ = reply.status;
  route_ = reply.route;
  note_ = reply.note;
  AnswerShape shape{head, announceClose};
  shape.keepAlive = kKeepAlive<Stream>;
  if (!reply.contentType.empty()) shape.contentType = reply.contentType;
  head_ = answerHead(reply.status, reply.body.size(), shape);
  body_ = head ? std::string() : reply.body;
  tcp().expires_after(kWriteTime);
  std::array<net::const_buffer, 2> pieces{net::buffer(head_), net::buffer(body_)};
  net::async_write(
      stream_, pieces,
      [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onSent(ec); });
}

template <class Stream>
void Connection<Stream>::onSent(beast::error_code ec) {
  const auto& req = parser_->get();
  std::string target = text(req.target());
  std::string path = target.substr(0, target.find('?'));
  auto took = Clock::now() - start_;
  if (serving_.metrics) serving_.metrics->countRequest(route_, status_, took);
  if (serving_.log) {
    serving_.writeLog(
        accessLogLine(text(req.method_string()), path, status_, took, text(req["X-Reqid"]), note_));
  }
  if (ec) return tcp().close();
  if (closeAfter_ || serving_.stopping) return finish();
  parser_.reset();
  waitForRequest();
}

template <class Stream>
void Connection<Stream>::finish() {
  phase_ = Phase::Idle;  // nothing is owed to the client any more: a stop may close it
  if (serving_.stopping) return tcp().close();
  tcp().expires_after(kLingerTime);
  if constexpr (kTls<Stream>) {
    // close_notify first, so that the client sees the stream end and not a
    // cut; what the client still says is not waited for long.
    stream_.async_shutdown(
        [self = this->shared_from_this()](beast::error_code) { self->tcp().close(); });
  } else {
    beast::error_code ignored;
    tcp().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    drain();
  }
}

template <class Stream>
void Connection<Stream>::drain() {
  buffer_.clear();
  stream_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = this->shared_from_this()](beast::error_code ec, size_t) {
                            if (ec) return self->tcp().close();
                            self->drain();
                          });
}

template class Connection<beast::tcp_stream>;
template class Connection<TlsStream>;

}  // namespace lumod::server
