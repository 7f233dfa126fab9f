#include "http/curl_options.h"

#include <cstring>

#include "http/body.h"
#include "os/net.h"

namespace klumo::http {

namespace {

// Loopback names never go through a proxy from the environment: a proxy
// elsewhere cannot reach this machine's loopback, so a local controller or
// Engine would become unreachable whenever http_proxy is set.
bool isLoopback(std::string lower) {
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "localhost") return true;
  uint8_t addr[16];
  int size = os::parseAddress(lower, addr);
  if (size == 4) return addr[0] == 127;
  if (size != 16) return false;
  static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMapped4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(addr, kLoopback6, 16) == 0) return true;
  return std::memcmp(addr, kMapped4, 12) == 0 && addr[12] == 127;
}

// The header lines of `req`, and only those: no default Accept, no Expect
// round trip, no invented Content-Type.
CurlHeaderList headerLines(const Request& req, const CurlBody& body) {
  curl_slist* list = nullptr;
  std::string line;
  auto add = [&list](const char* text) { list = curl_slist_append(list, text); };
  for (const auto& [name, values] : req.header) {
    for (const auto& v : values) {
      // "Name;" is how libcurl sends a header with an empty value.
      line.assign(name).append(v.empty() ? ";" : ": ").append(v);
      add(line.c_str());
    }
  }
  add("Accept:");
  add("Expect:");
  if (body.sends && !req.header.Has("Content-Type")) add("Content-Type:");
  if (body.sends && body.length < 0) add("Transfer-Encoding: chunked");
  return CurlHeaderList(list);
}

}  // namespace

CaFile caFileOf(const CurlOptions& o) {
  if (!o.sslCertFile.empty()) return {o.sslCertFile, "SSL_CERT_FILE"};
  if (!o.curlCaBundle.empty()) return {o.curlCaBundle, "CURL_CA_BUNDLE"};
  return {};
}

CurlHeaderList applyRequest(CURL* e, char* errbuf, const CurlOptions& o, const Request& req,
                            const CurlBody& body, const CurlCallbacks& cb) {
  curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, cb.header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, cb.self);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, cb.write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, cb.self);
  // A large answer arrives in fewer, larger pieces: each costs a receive,
  // a callback and a wake-up of its reader (a tenth of a million-record log
  // search's time with the 16 KiB default). Room that is not filled is not
  // touched.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(kReceivePiece));
  // libcurl's built-in bundle path hides OpenSSL's own variables, so the
  // usual ones are applied here.
  CaFile ca = caFileOf(o);
  if (!ca.path.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.path.c_str());
  if (!o.sslCertDir.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, o.sslCertDir.c_str());
  if (!o.unixSocket.empty()) curl_easy_setopt(e, CURLOPT_UNIX_SOCKET_PATH, o.unixSocket.c_str());
  if (o.direct || !o.unixSocket.empty() || isLoopback(req.url.hostname())) {
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  } else {
    const os::ProxySetting& sys =
        req.url.scheme == "https" ? o.systemProxyHttps : o.systemProxyHttp;
    // The system's bypass list has wildcards that no_proxy lacks, so it is
    // read here; no_proxy from the environment still holds through libcurl.
    if (!sys.proxy.empty() && !os::bypassesProxy(sys, req.url.hostname()))
      curl_easy_setopt(e, CURLOPT_PROXY, sys.proxy.c_str());
  }

  const std::string& m = req.method;
  if (m == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (body.sends) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, cb.read);
    curl_easy_setopt(e, CURLOPT_READDATA, cb.self);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.length));
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else if (m != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  curl_easy_setopt(e, CURLOPT_URL, req.url.String().c_str());
  CurlHeaderList lines = headerLines(req, body);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, lines.get());
  return lines;
}

}  // namespace klumo::http
