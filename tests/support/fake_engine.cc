/*
 * Serves scripted HTTP answers over a unix socket or loopback TCP with plain system calls. An
 * acceptor thread gives each connection a thread of its own, which reads a request, gets a reply
 * from take and writes it in chunks, until the client leaves or answer returns false. The test
 * fills the replies and reads the request log, both guarded by mu_. Waits for input also watch the
 * read end of stopPipe_; the destructor writes one byte there that nobody reads, so it stays
 * visible and releases all the threads.
 */
#include "support/fake_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace klumo::testing {

namespace {

bool sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error return instead of a SIGPIPE, which would by default end the test process.
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Waits until `fd` is readable or `stop` is; false on stop or timeout.
bool waitReadable(int fd, int stop, int timeoutMs) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs);
  // A stop wins even when fd is readable as well. For fd any event counts, also a hang-up or an
  // error, so that the recv that follows can report the end.
  return n > 0 && (fds[1].revents & POLLIN) == 0 && fds[0].revents != 0;
}

}  // namespace

bool EngineRequest::hasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

std::string EngineRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return "";
}

EngineReply EngineReply::json(int status, std::string body) {
  EngineReply r;
  r.status = status;
  r.chunks.push_back(std::move(body));
  return r;
}

FakeEngine::FakeEngine(std::string socketPath) : socketPath_(std::move(socketPath)) {
  if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe");
  if (!socketPath_.empty()) {
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The comparison is >= because the terminating zero needs a place too.
    if (socketPath_.size() >= sizeof(addr.sun_path))
      throw std::runtime_error("socket path too long");
    std::strcpy(addr.sun_path, socketPath_.c_str());
    ::unlink(socketPath_.c_str());
    // bind fails on a path that already exists, which is why the file is unlinked first.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("bind " + socketPath_);
    }
  } else {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one; getsockname then reads it back.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("bind loopback");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ::listen(listenFd_, 16);
  // Started in the constructor body, when the members declared after acceptor_, such as mu_ and
  // connections_, already exist and the socket is listening.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeEngine::~FakeEngine() {
  (void)!::write(stopPipe_[1], "x", 1);
  // The acceptor has to end first, so that no connection can be added after the list is swapped
  // out below.
  acceptor_.join();
  std::vector<std::thread> conns;
  {
    std::lock_guard<std::mutex> lock(mu_);
    conns.swap(connections_);
  }
  // Joined without the lock, because a connection thread may still need mu_ in take and could
  // never finish otherwise. The pipe is closed only afterwards, since these threads poll it to the
  // end.
  for (auto& t : conns) t.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
}

std::string FakeEngine::address() const {
  if (!socketPath_.empty()) return "unix://" + socketPath_;
  return "tcp://127.0.0.1:" + std::to_string(port_);
}

void FakeEngine::expect(const std::string& method, const std::string& path, EngineReply reply) {
  std::lock_guard<std::mutex> lock(mu_);
  replies_[method + " " + path].push_back(std::move(reply));
}

std::vector<EngineRequest> FakeEngine::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<std::string> FakeEngine::unused() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& [route, list] : replies_) {
    // A route appears once for each reply left, so two unused replies for "GET /x" give two equal
    // entries.
    for (size_t i = 0; i < list.size(); ++i) out.push_back(route);
  }
  return out;
}

void FakeEngine::acceptLoop() {
  while (waitReadable(listenFd_, stopPipe_[0], -1)) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    // Finished threads stay in the list until the destructor joins them.
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

EngineReply FakeEngine::take(const EngineRequest& req) {
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded before the lookup, so requests() also shows those that got the 404.
  requests_.push_back(req);
  auto it = replies_.find(req.method + " " + req.path());
  if (it == replies_.end() || it->second.empty()) {
    return EngineReply::json(404, "{\"message\":\"page not found\"}");
  }
  EngineReply r = std::move(it->second.front());
  it->second.erase(it->second.begin());
  if (it->second.empty()) replies_.erase(it);
  return r;
}

// Reads requests from one connection until the client closes it.
void FakeEngine::serve(int fd) {
  // Lives across requests: bytes received beyond the end of one request are the start of the next.
  std::string buf;
  while (true) {
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (!waitReadable(fd, stopPipe_[0], -1)) return;
      char tmp[4096];
      ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return;
      buf.append(tmp, static_cast<size_t>(n));
    }
    EngineRequest req;
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the target has 6
    // - 3 - 1 = 2 characters, "/a".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    // lineEnd is the end of the line before the one to read. The head was cut in front of the
    // blank line, so its last header has no line break and npos ends the loop.
    while (lineEnd != std::string::npos) {
      size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      std::string line =
          head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(line.substr(0, colon), value);
      if (strcasecmp(req.headers.back().first.c_str(), "Content-Length") == 0) {
        length = std::stoul(value);
      }
    }
    // The length comes from Content-Length alone; without that header it stays 0 and the body is
    // empty.
    while (buf.size() < length) {
      if (!waitReadable(fd, stopPipe_[0], -1)) return;
      char tmp[4096];
      ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return;
      buf.append(tmp, static_cast<size_t>(n));
    }
    req.body = buf.substr(0, length);
    buf.erase(0, length);
    if (!answer(fd, req)) return;
  }
}

bool FakeEngine::answer(int fd, const EngineRequest& req) {
  EngineReply r = take(req);
  if (r.silence.count() > 0) {
    // Silent until the time is up, or until the client hangs up.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // poll returns 0 only when the time is up. Anything else, such as a hang-up, more input or the
    // stop byte, closes the connection without an answer.
    if (::poll(fds, 2, static_cast<int>(r.silence.count())) != 0) return false;
  }
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  head += "Content-Type: " + r.contentType + "\r\nTransfer-Encoding: chunked\r\n";
  head += "Api-Version: 1.41\r\nServer: fake-engine\r\n\r\n";
  if (!sendAll(fd, head)) return false;
  for (const std::string& chunk : r.chunks) {
    if (r.pause.count() > 0) {
      // Polling the stop pipe instead of sleeping lets the destructor cut a long pause short.
      pollfd stop = {stopPipe_[0], POLLIN, 0};
      if (::poll(&stop, 1, static_cast<int>(r.pause.count())) != 0) return false;
    }
    // A chunk of size zero would mark the end of the body, so an empty one must not be sent.
    if (chunk.empty()) continue;
    char size[32];
    // The size line is hexadecimal: 26 bytes are announced as "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    if (!sendAll(fd, size + chunk + "\r\n")) return false;
  }
  // Without the closing zero-size chunk the client sees a body that was cut off.
  if (r.hangUp) return false;
  return sendAll(fd, "0\r\n\r\n");
}

}  // namespace klumo::testing
