#include "os/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// after winsock2.h
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "os/windows/wide.h"

namespace klumo::os {

int parseAddress(const std::string& text, uint8_t out[16]) {
  if (inet_pton(AF_INET, text.c_str(), out) == 1) return 4;
  if (inet_pton(AF_INET6, text.c_str(), out) == 1) return 16;
  return 0;
}

ProxySetting systemProxy(const std::string& scheme) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG cfg{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&cfg)) return {};
  std::string proxies = cfg.lpszProxy ? windows::toUtf8(cfg.lpszProxy) : "";
  std::string bypass = cfg.lpszProxyBypass ? windows::toUtf8(cfg.lpszProxyBypass) : "";
  for (LPWSTR p : {cfg.lpszAutoConfigUrl, cfg.lpszProxy, cfg.lpszProxyBypass}) {
    if (p != nullptr) GlobalFree(p);
  }
  return proxyFromSettings(scheme, proxies, bypass);
}

std::string socketErrorText(long err) {
  switch (err) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "connection timed out";
    case WSAENETUNREACH: return "network is unreachable";
    case WSAEHOSTUNREACH: return "no route to host";
    case WSAECONNRESET: return "connection reset by peer";
    case WSAECONNABORTED: return "software caused connection abort";
    case WSAEADDRNOTAVAIL: return "cannot assign requested address";
    case WSAEACCES: return "permission denied";
    default: return "socket error " + std::to_string(err);
  }
}

}  // namespace klumo::os
