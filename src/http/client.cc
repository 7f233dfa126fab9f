#include "http/client.h"

#include "text/quote.h"

namespace klumo::http {

namespace {

constexpr int kMaxRedirects = 10;

bool isRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// scheme://host:port with the host in lower case and the scheme's default
// port written out, so that two spellings of one origin compare equal.
std::string originOf(const Url& u) {
  std::string name = u.hostname();
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name.find(':') != std::string::npos) name = "[" + name + "]";
  std::string port;
  auto end = !u.host.empty() && u.host[0] == '[' ? u.host.find(']') : std::string::npos;
  auto colon = u.host.rfind(':');
  if (colon != std::string::npos && (end == std::string::npos || colon > end)) {
    port = u.host.substr(colon + 1);
  }
  if (port.empty()) port = u.scheme == "https" ? "443" : "80";
  return u.scheme + "://" + name + ":" + port;
}

}  // namespace

std::string URLError::text() const { return op_ + " " + text::quote(url_) + ": " + cause_.text(); }

std::string urlErrorOp(std::string_view method) {
  std::string op(method);
  for (size_t i = 1; i < op.size(); ++i) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  }
  return op;
}

Client::Client(std::shared_ptr<Transport> transport)
    : transport_(transport ? std::move(transport) : DefaultTransport()) {}

Result<std::unique_ptr<Response>> Client::Do(const Ctx& ctx, std::unique_ptr<Request> req) {
  const std::string firstMethod = req->method;
  for (int hops = 0;; ++hops) {
    auto fail = [&](Error cause) -> Result<std::unique_ptr<Response>> {
      return makeError<URLError>(urlErrorOp(firstMethod), req->url.String(), std::move(cause));
    };
    if (req->url.scheme != "http" && req->url.scheme != "https") {
      return fail(newError("unsupported protocol scheme " + text::quote(req->url.scheme)));
    }
    if (req->url.host.empty()) return fail(newError("http: no Host in request URL"));

    auto res = transport_->RoundTrip(ctx, *req);
    if (res.err) return fail(res.err);
    auto resp = std::move(res.value);
    if (!isRedirect(resp->statusCode)) return resp;
    std::string location = resp->header.Get("Location");
    // A redirect without a place to go is handed over as it is.
    if (location.empty()) return resp;

    bool keepBody = resp->statusCode == 307 || resp->statusCode == 308;
    // A body that cannot be made again cannot follow the request; the caller
    // gets the redirect itself.
    if (keepBody && req->body && req->contentLength != 0 && !req->getBody) return resp;

    auto next = req->url.ResolveReference(location);
    if (next.err) {
      drainAndClose(*resp->body);
      return fail(newError("failed to parse Location header " + text::quote(location) + ": " +
                           next.err.text()));
    }
    drainAndClose(*resp->body);
    // Over plain http the hop's signature, and a 307's body, would travel
    // in clear; whoever saw them could replay them against the https server.
    if (req->url.scheme == "https" && next.value.scheme == "http") {
      return makeError<URLError>(
          urlErrorOp(firstMethod), next.value.String(),
          newError("refused the redirect from " + text::quote(req->url.String()) +
                   ": it leaves https for http"));
    }
    // The next hop is signed anew, and the protocol has no nonce: another
    // host would get a request it could replay to the controller, body and
    // all. Only the origin the request was sent to is followed.
    if (std::string from = originOf(req->url), to = originOf(next.value); from != to) {
      std::string why = "refused the redirect from " + text::quote(req->url.String());
      why += ": it leaves " + from;
      why += " for " + to;
      return makeError<URLError>(urlErrorOp(firstMethod), next.value.String(),
                                 newError(std::move(why)));
    }

    auto hop = std::make_unique<Request>();
    hop->url = std::move(next.value);
    hop->header = req->header;
    hop->header.Del("Authorization");  // each hop is signed for itself
    if (keepBody) {
      hop->method = req->method;
      hop->contentLength = req->contentLength;
      hop->getBody = req->getBody;
      if (req->getBody) {
        auto body = req->getBody();
        if (body.err) return fail(body.err);
        hop->body = std::move(body.value);
      }
    } else {
      hop->method = req->method == "HEAD" ? "HEAD" : "GET";
      hop->header.Del("Content-Type");
      hop->header.Del("Content-Length");
    }
    if (hops + 1 >= kMaxRedirects) {
      // Named by the Location it refused to follow.
      return makeError<URLError>(urlErrorOp(firstMethod), location,
                                 newError("stopped after 10 redirects"));
    }
    req = std::move(hop);
  }
}

}  // namespace klumo::http
