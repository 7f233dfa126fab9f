#include "http/curl_options.h"

#include <cstring>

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

// The options every request of a transport shares.
void setCommon(CurlHandles& h, const CurlSettings& cs, const CurlCallbacks& cb) {
  CURL* e = h.easy;
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.errbuf);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cs.connectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, cb.header);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, cb.write);
  if (!cs.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, cs.caFile.c_str());
  if (!cs.caDir.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, cs.caDir.c_str());
  if (!cs.unixSocket.empty()) {
    curl_easy_setopt(e, CURLOPT_UNIX_SOCKET_PATH, cs.unixSocket.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  }
}

}  // namespace

bool goesDirect(CurlHandles& h, const Url& url) {
  // Most requests go where the one before went.
  if (url.host != h.proxyHost) {
    h.proxyHost = url.host;
    h.direct = isLoopback(url.hostname());
  }
  return h.direct;
}

void applyShape(CurlHandles& h, const CurlSettings& settings, const CurlShape& shape, const CurlCallbacks& cb) {
  if (h.shape == shape) return;
  CURL* e = h.easy;
  curl_easy_reset(e);
  h.url.clear();
  setCommon(h, settings, cb);
  if (shape.direct) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  const std::string& m = shape.method;
  if (m == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (shape.body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, cb.read);
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (m != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  h.shape = shape;
}

void applyUrl(CurlHandles& h, const Url& url) {
  std::string& next = h.nextUrl;
  next.assign(url.scheme).append("://").append(url.host);
  url.appendRequestURI(next);
  if (next == h.url) return;
  curl_easy_setopt(h.easy, CURLOPT_URL, next.c_str());
  h.url = next;
}

void applyHeaderLines(CurlHandles& h, const Request& req, bool sendsBody, bool chunked) {
  // The list is built in the handle's own storage rather than with
  // curl_slist_append, which allocates twice per line: libcurl only reads
  // the list, and the handle outlives the transfer. The lines go one after
  // another into one buffer, each ended by a NUL.
  std::string& text = h.lineText;
  auto& starts = h.lineStarts;
  text.clear();
  starts.clear();
  auto line = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    starts.push_back(text.size());
    text.append(a).append(b).append(c).push_back('\0');
  };
  for (const auto& [name, values] : req.header) {
    // "Name;" is how libcurl sends a header with an empty value.
    for (const auto& v : values) line(name, v.empty() ? ";" : ": ", v);
  }
  line("Accept:");
  line("Expect:");
  if (sendsBody && !req.header.Has("Content-Type")) line("Content-Type:");
  if (chunked) line("Transfer-Encoding: chunked");

  auto& nodes = h.nodes;
  size_t n = starts.size();
  nodes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    nodes[i].data = text.data() + starts[i];
    nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
  }
  curl_easy_setopt(h.easy, CURLOPT_HTTPHEADER, nodes.data());
}

}  // namespace klumo::http
