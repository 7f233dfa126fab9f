#include "os/pipe_relay.h"

#include <winsock2.h>
// after winsock2.h
#include <windows.h>
// after windows.h
#include <iphlpapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "os/windows/wide.h"

namespace klumo::os {

namespace {

// One overlapped transfer on the pipe, waited for: reading and writing run
// on two threads at once, which a pipe opened for plain I/O would serialise.
bool pipeIo(HANDLE pipe, bool write, char* buf, DWORD size, DWORD& done) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  BOOL ok =
      write ? WriteFile(pipe, buf, size, nullptr, &ov) : ReadFile(pipe, buf, size, nullptr, &ov);
  if (!ok && GetLastError() != ERROR_IO_PENDING) {
    CloseHandle(ov.hEvent);
    return false;
  }
  ok = GetOverlappedResult(pipe, &ov, &done, TRUE);
  CloseHandle(ov.hEvent);
  return ok && (write || done > 0);
}

// The pipe was there when the request began. A server makes each instance
// of its pipe as the last one is taken, so for a moment there may be none
// (not found) or none free (busy): both are waited out for a while.
HANDLE connectPipe(const std::wstring& name) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    if (err == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(name.c_str(), 100);
    } else if (err == ERROR_FILE_NOT_FOUND) {
      Sleep(20);
    } else {
      return h;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// True when the connection accepted on `listenPort` was made by this very
// process. The pipe admits only the users its owner chose; the loopback port
// would admit any local user, so a connection from another process is
// refused before a byte of it reaches the pipe.
// The owner of the client's end of the connection from `peer` to
// `listenPort`; 0 when the system's table does not list it.
DWORD ownerOf(const sockaddr_in& peer, u_short listenPort) {
  ULONG size = 0;
  std::vector<char> table;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    // Room for some rows more: connections come and go between two calls.
    if (size > 0) size += 16 * sizeof(MIB_TCPROW_OWNER_PID);
    table.resize(size);
    rc = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                             TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (rc != NO_ERROR) return 0;
  const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = rows->table[i];
    // The client's end of this connection: its local port is the peer's,
    // its remote port the listener's.
    if (row.dwLocalAddr == peer.sin_addr.s_addr &&
        static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
        static_cast<u_short>(row.dwRemotePort) == listenPort) {
      return row.dwOwningPid;
    }
  }
  return 0;
}

bool fromThisProcess(SOCKET sock, u_short listenPort) {
  sockaddr_in peer{};
  int len = sizeof peer;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  // A connection just accepted may not be listed yet: looked for again, a
  // few times, before it is refused.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(10);
    const DWORD owner = ownerOf(peer, listenPort);
    if (owner != 0) return owner == GetCurrentProcessId();
  }
  return false;
}

// Carries one accepted connection over one connection of the pipe until
// either side ends.
void relay(SOCKET sock, std::wstring name) {
  HANDLE pipe = connectPipe(name);
  if (pipe == INVALID_HANDLE_VALUE) {
    closesocket(sock);
    return;
  }
  std::thread toPipe([&] {
    std::vector<char> buf(64 * 1024);
    for (;;) {
      int n = recv(sock, buf.data(), static_cast<int>(buf.size()), 0);
      DWORD done = 0;
      if (n <= 0 || !pipeIo(pipe, true, buf.data(), static_cast<DWORD>(n), done)) break;
    }
    CancelIoEx(pipe, nullptr);  // the other direction ends too
  });
  std::vector<char> buf(64 * 1024);
  for (;;) {
    DWORD n = 0;
    if (!pipeIo(pipe, false, buf.data(), static_cast<DWORD>(buf.size()), n)) break;
    const char* p = buf.data();
    while (n > 0) {
      int sent = send(sock, p, static_cast<int>(n), 0);
      if (sent <= 0) break;
      p += sent;
      n -= static_cast<DWORD>(sent);
    }
    if (n > 0) break;
  }
  shutdown(sock, SD_BOTH);
  toPipe.join();
  closesocket(sock);
  CloseHandle(pipe);
}

}  // namespace

struct PipeRelay::State {
  std::wstring name;
  SOCKET listener = INVALID_SOCKET;
  std::thread acceptor;
};

Result<std::shared_ptr<PipeRelay>> PipeRelay::open(const std::string& pipe) {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  std::string native = pipe;
  std::replace(native.begin(), native.end(), '/', '\\');
  std::wstring name = windows::toWide(native);
  std::shared_ptr<PipeRelay> r(new PipeRelay);
  r->state_ = std::make_unique<State>();
  r->state_->name = name;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s, SOMAXCONN) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return newError("cannot relay " + pipe + ": no loopback port");
  }
  r->state_->listener = s;
  r->address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const u_short listenPort = addr.sin_port;
  r->state_->acceptor = std::thread([s, name, listenPort] {
    for (;;) {
      SOCKET conn = accept(s, nullptr, nullptr);
      if (conn == INVALID_SOCKET) return;  // the relay was closed
      if (!fromThisProcess(conn, listenPort)) {
        closesocket(conn);
        continue;
      }
      std::thread(relay, conn, name).detach();
    }
  });
  return r;
}

bool PipeRelay::present() const {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) Sleep(20);
    // Waits a moment for a free instance; a busy pipe is there all the same.
    if (WaitNamedPipeW(state_->name.c_str(), 1)) return true;
    const DWORD err = GetLastError();
    if (err == ERROR_SEM_TIMEOUT || err == ERROR_PIPE_BUSY) return true;
    if (err != ERROR_FILE_NOT_FOUND) return false;
  }
  return false;
}

PipeRelay::~PipeRelay() {
  if (!state_) return;
  closesocket(state_->listener);
  if (state_->acceptor.joinable()) state_->acceptor.join();
}

}  // namespace klumo::os
