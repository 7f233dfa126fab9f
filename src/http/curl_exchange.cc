#include "http/curl_exchange.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "http/client.h"
#include "http/curl_failure.h"
#include "http/curl_options.h"
#include "http/transport.h"
#include "text/duration.h"
#include "text/quote.h"

namespace klumo::http {

namespace {

// Unread response bytes beyond which the transfer pauses until the reader
// catches up.
constexpr size_t kMaxBuffered = 1 << 20;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

int64_t parseLength(std::string_view v) {
  int64_t n = -1;
  auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0) return -1;
  return n;
}

}  // namespace

CurlExchange::CurlExchange(std::shared_ptr<CurlPool> pool, Ctx ctx)
    : pool_(std::move(pool)), ctx_(ctx ? std::move(ctx) : Context::Background()) {}

CurlExchange::~CurlExchange() { close(); }

Error CurlExchange::start(Request& req) {
  // Refused before anything is sent: a CR or LF would let a value start a
  // header (or a request) of its own.
  for (const auto& [name, values] : req.header) {
    if (!validHeaderName(name))
      return newError("net/http: invalid header field name " + text::quote(name));
    for (const auto& v : values) {
      if (!validHeaderValue(v))
        return newError("net/http: invalid header field value for " + text::quote(name));
    }
  }

  const CurlOptions& o = pool_->options();
  unix_ = !o.unixSocket.empty();
  target_ = curlTarget(req.url, o);
  if (o.stallTimeout.count() > 0) {
    op_ = urlErrorOp(req.method);
    url_ = req.url.String();
  }
  const std::string& m = req.method;
  CurlBody body;
  body.sends = m == "POST" || m == "PUT" || m == "PATCH" || (req.body && req.contentLength != 0);
  if (body.sends) {
    reqBody_ = req.body;
    reqLength_ = reqBody_ ? req.contentLength : 0;
    body.length = reqLength_;
  }

  h_ = pool_->take();
  h_->errbuf[0] = 0;
  headerLines_ =
      applyRequest(h_->easy, h_->errbuf, o, req, body,
                   {&CurlExchange::onHeader, &CurlExchange::onWrite, &CurlExchange::onRead, this});

  resp_ = std::make_unique<Response>();
  moved();
  if (curl_multi_add_handle(h_->multi, h_->easy) != CURLM_OK) {
    finish(CURLE_FAILED_INIT);
    return failure();
  }
  attached_ = true;
  return Error();
}

size_t CurlExchange::onHeader(char* data, size_t size, size_t n, void* self) {
  auto* x = static_cast<CurlExchange*>(self);
  x->moved();
  std::string_view line(data, size * n);
  // Once the head is handed out, lines after the body (trailers) are not
  // part of it.
  if (!x->resp_) return size * n;
  Response& r = *x->resp_;
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line (after a 1xx answer) starts the head over.
    r.header = Header();
    auto sp = line.find(' ');
    std::string rest(sp == std::string_view::npos ? std::string_view() : trim(line.substr(sp + 1)));
    int code = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
    r.statusCode = code;
    r.status = rest;
  } else if (line == "\r\n" || line == "\n") {
    if (r.statusCode >= 200 || r.statusCode == 101) x->headDone_ = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    r.header.Add(trim(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return size * n;
}

size_t CurlExchange::onWrite(char* data, size_t size, size_t n, void* self) {
  auto* x = static_cast<CurlExchange*>(self);
  x->headDone_ = true;
  std::string_view bytes(data, size * n);
  if (x->direct_.room > 0) {
    // A reader waits with nothing buffered: its room is filled first, and
    // only what does not fit of the piece that fills it is kept. Once it is
    // full the transfer pauses: libcurl may hand over a megabyte or more in
    // one go, and all of it kept here would be copied twice.
    if (x->direct_.got == x->direct_.room) {
      x->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    const size_t k = std::min(bytes.size(), x->direct_.room - x->direct_.got);
    std::memcpy(x->direct_.to + x->direct_.got, bytes.data(), k);
    x->direct_.got += k;
    bytes.remove_prefix(k);
  } else if (x->buf_.size() - x->bufOff_ > kMaxBuffered) {
    x->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  x->buf_.append(bytes);
  x->moved();
  return size * n;
}

size_t CurlExchange::onRead(char* data, size_t size, size_t n, void* self) {
  auto* x = static_cast<CurlExchange*>(self);
  if (!x->reqBody_) return 0;
  size_t want = size * n;
  if (x->reqLength_ >= 0)
    want = std::min<size_t>(want, static_cast<size_t>(x->reqLength_ - x->sent_));
  if (want == 0) return 0;
  auto r = x->reqBody_->Read(data, want);
  if (r.err) {
    x->reqBodyErr_ = r.err;
    return CURL_READFUNC_ABORT;
  }
  if (r.value == 0 && x->reqLength_ > 0) {
    x->reqBodyErr_ = newError("http: ContentLength=" + std::to_string(x->reqLength_) +
                              " with Body length " + std::to_string(x->sent_));
    return CURL_READFUNC_ABORT;
  }
  x->sent_ += static_cast<int64_t>(r.value);
  if (r.value > 0) x->moved();
  return r.value;
}

template <class Ready>
void CurlExchange::pump(Ready ready) {
  // Only time spent waiting here counts towards a stall: a reader busy
  // elsewhere is no silent peer.
  const auto waitStart = std::chrono::steady_clock::now();
  const auto stall = pool_->options().stallTimeout;
  while (!done_ && !ready()) {
    if (Error e = ctx_->err()) {
      abortErr_ = e;
      finish(CURLE_ABORTED_BY_CALLBACK);
      return;
    }
    int running = 0;
    if (curl_multi_perform(h_->multi, &running) != CURLM_OK) {
      finish(CURLE_FAILED_INIT);
      return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(h_->multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) finish(msg->data.result);
    }
    if (done_ || ready()) return;
    if (stall.count() > 0 &&
        std::chrono::steady_clock::now() - std::max(waitStart, lastMoved_) >= stall) {
      Error e = newError("no data received for " + text::durationString(stall));
      // Once the head is out, the failure reaches the caller from a body
      // read, where nothing else names the request.
      abortErr_ = resp_ ? e : makeError<URLError>(op_, url_, e);
      finish(CURLE_OPERATION_TIMEDOUT);
      return;
    }
    curl_multi_poll(h_->multi, nullptr, 0, static_cast<int>(pool_->options().pollInterval.count()),
                    nullptr);
  }
}

void CurlExchange::finish(CURLcode code) {
  if (done_) return;
  done_ = true;
  result_ = code;
  if (attached_) {
    curl_multi_remove_handle(h_->multi, h_->easy);
    attached_ = false;
  }
}

Error CurlExchange::failure() const {
  if (abortErr_) return abortErr_;
  if (reqBodyErr_) return reqBodyErr_;
  if (result_ == CURLE_OK) return Error();
  CurlFailure f{result_,
                h_ && h_->errbuf[0] ? std::string(h_->errbuf) : curl_easy_strerror(result_), 0,
                unix_, target_};
  if (h_) curl_easy_getinfo(h_->easy, CURLINFO_OS_ERRNO, &f.osErr);
  return curlFailure(f, pool_->options());
}

Result<std::unique_ptr<Response>> CurlExchange::awaitHead() {
  pump([this] { return headDone_; });
  if (!headDone_) {
    Error e = failure();
    return e ? e : newError("EOF");
  }
  auto r = std::move(resp_);
  auto first = [&r](std::string_view name) -> std::optional<std::string_view> {
    const auto* values = r->header.Find(name);
    if (values == nullptr) return std::nullopt;
    return values->empty() ? std::string_view() : std::string_view(values->front());
  };
  auto te = first("Transfer-Encoding");
  if (r->statusCode == 204 || r->statusCode == 304 || r->statusCode / 100 == 1) {
    r->contentLength = 0;
  } else if (te && !te->empty() && *te != "identity") {
    r->contentLength = -1;
  } else {
    auto length = first("Content-Length");
    r->contentLength = length ? parseLength(*length) : -1;
  }
  return r;
}

Result<size_t> CurlExchange::read(char* buf, size_t n) {
  if (closed_) return newError("http: read on closed response body");
  if (n == 0) return size_t{0};
  if (bufOff_ >= buf_.size()) {
    buf_.clear();
    bufOff_ = 0;
    // What arrives while the reader waits goes straight into its room,
    // starting with what libcurl held back while paused: it hands that over
    // from within the call that resumes the transfer.
    direct_ = {buf, n, 0};
    if (paused_ && !done_) {
      paused_ = false;
      curl_easy_pause(h_->easy, CURLPAUSE_CONT);
    }
    pump([this] { return direct_.got > 0 || bufOff_ < buf_.size(); });
    const size_t got = direct_.got;
    direct_ = {};
    if (got > 0) return got;
  }
  if (bufOff_ < buf_.size()) {
    size_t k = std::min(n, buf_.size() - bufOff_);
    std::memcpy(buf, buf_.data() + bufOff_, k);
    bufOff_ += k;
    return k;
  }
  if (Error e = failure()) return e;
  return size_t{0};
}

void CurlExchange::close() {
  closed_ = true;
  if (!h_) return;
  if (attached_) {
    curl_multi_remove_handle(h_->multi, h_->easy);
    attached_ = false;
  }
  done_ = true;
  pool_->give(std::move(h_));
  headerLines_.reset();
  pool_.reset();  // a closed body must not keep the transport's connections alive
  buf_.clear();
  bufOff_ = 0;
}

}  // namespace klumo::http
