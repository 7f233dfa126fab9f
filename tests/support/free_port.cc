#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace klumo::testing {

namespace {

// A socket bound to a loopback port of the system's choosing, and that
// port; -1 when none could be made.
int boundToLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

int freeLoopbackPort() {
  int port = 0;
  int fd = boundToLoopback(port);
  if (fd < 0) return 0;
  ::close(fd);
  return port;
}

int listenOnLoopback(int backlog, int& port) {
  int fd = boundToLoopback(port);
  if (fd < 0 || ::listen(fd, backlog) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace klumo::testing
