#include "http/curl_failure.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "http/curl_options.h"
#include "os/files.h"
#include "os/net.h"
#include "os/path_error.h"
#include "text/quote.h"

namespace klumo::http {

namespace {

// Why `path` cannot be read, or "" when it can.
std::string unreadable(const std::string& path) {
  auto content = os::readFile(path);
  if (content.ok()) return "";
  const auto* pe = content.err.as<os::PathError>();
  return pe != nullptr ? os::errnoText(pe->errnum()) : content.err.text();
}

// The "host:port" libcurl names in "Failed to connect to HOST port N ...":
// through a proxy it is the proxy's, which the request alone does not tell.
std::string connectTarget(std::string_view detail) {
  constexpr std::string_view kLead = "Failed to connect to ";
  if (detail.substr(0, kLead.size()) != kLead) return "";
  detail.remove_prefix(kLead.size());
  auto port = detail.find(" port ");
  if (port == std::string_view::npos) return "";
  std::string_view host = detail.substr(0, port);
  std::string_view digits = detail.substr(port + 6);
  digits = digits.substr(0, digits.find_first_not_of("0123456789"));
  if (host.empty() || digits.empty()) return "";
  bool v6 = host.find(':') != std::string_view::npos;
  return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::string(digits);
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

Error connectFailure(const CurlFailure& f, const std::string& net) {
  std::string how = f.osErr != 0 ? "connect: " + os::socketErrorText(f.osErr) : f.detail;
  if (!f.overUnix) {
    // A proxy that refused is named, not the server behind it.
    std::string tried = connectTarget(f.detail);
    if (!tried.empty() && !sameLetters(tried, f.target)) {
      return makeError<DialError>("proxyconnect tcp: dial tcp " + tried + ": " + how);
    }
  }
  return makeError<DialError>("dial " + net + f.target + ": " + how);
}

Error certificateFailure(const CurlFailure& f, const CurlOptions& options) {
  // A trusted-roots file that cannot be read fails every check; that, not
  // the server, is the cause to name.
  CaFile ca = caFileOf(options);
  if (!ca.path.empty()) {
    std::string why = unreadable(ca.path);
    if (!why.empty()) {
      return newError("tls: cannot read certificate file " + text::quote(ca.path) + " (" +
                      ca.variable + "): " + why);
    }
  }
  return newError("tls: failed to verify certificate: " + f.detail);
}

}  // namespace

Error curlFailure(const CurlFailure& f, const CurlOptions& options) {
  std::string net = f.overUnix ? "unix " : "tcp ";
  switch (f.code) {
    case CURLE_COULDNT_CONNECT: return connectFailure(f, net);
    case CURLE_COULDNT_RESOLVE_HOST:
      return makeError<DialError>("dial tcp: lookup " + f.target.substr(0, f.target.rfind(':')) +
                                  ": no such host");
    case CURLE_COULDNT_RESOLVE_PROXY: {
      constexpr std::string_view kLead = "Could not resolve proxy: ";
      if (f.detail.rfind(kLead, 0) != 0) return newError("proxyconnect tcp: " + f.detail);
      return newError("proxyconnect tcp: dial tcp: lookup " + f.detail.substr(kLead.size()) +
                      ": no such host");
    }
    case CURLE_OPERATION_TIMEDOUT:  // only the connect limit is set
      return makeError<DialError>("dial " + net + f.target + ": i/o timeout");
    case CURLE_GOT_NOTHING: return newError("EOF");
    case CURLE_PARTIAL_FILE: return newError("unexpected EOF");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return certificateFailure(f, options);
    case CURLE_SSL_CONNECT_ERROR: {
      // Some TLS back-ends (Schannel) find an unreadable roots file only
      // during the handshake; that file is still the cause to name.
      CaFile ca = caFileOf(options);
      if (!ca.path.empty() && !unreadable(ca.path).empty()) return certificateFailure(f, options);
      return newError(f.detail);
    }
    default: return newError(f.detail);
  }
}

std::string curlTarget(const Url& url, const CurlOptions& o) {
  if (!o.unixSocket.empty()) return o.unixSocket;
  const std::string& host = url.host;
  bool hasPort = host.rfind(':') != std::string::npos && host.back() != ']';
  return hasPort ? host : host + (url.scheme == "https" ? ":443" : ":80");
}

}  // namespace klumo::http
