// klumoctl.exe and the user's Internet settings: the proxy they name carries
// the request to a controller, a host on their bypass list is reached
// directly, and a proxy variable of the environment wins over them. The
// settings are the registry value WinHTTP reads, so this program runs in a
// Wine prefix of its own (system_proxy_test.sh).
#include <winsock2.h>
// after winsock2.h
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/windows/wide.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "windows/program_run.h"

namespace klumo {
namespace {

// A proxy on a loopback port (of its own choosing, or `port`): it notes each
// request line, answers a request with one evon and refuses every tunnel.
class ProxyStandIn {
 public:
  explicit ProxyStandIn(u_short port = 0) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    int size = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      error_ = WSAGetLastError();
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ProxyStandIn() {
    if (thread_.joinable()) {
      stop_ = true;
      // A last connection wakes the server from its accept.
      SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port_);
      connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      closesocket(s);
      thread_.join();
    }
    closesocket(listener_);
  }
  // The socket error that kept it from listening; 0 when it listens.
  int error() const { return error_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The request lines received since the last call.
  std::vector<std::string> takeRequests() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(requests_, {});
  }

 private:
  void serve() {
    for (;;) {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET || stop_) {
        if (c != INVALID_SOCKET) closesocket(c);
        return;
      }
      std::string got;
      char buf[4096];
      for (int n;
           got.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0;) {
        got.append(buf, static_cast<size_t>(n));
      }
      std::string line = got.substr(0, got.find("\r\n"));
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(line);
      }
      const std::string body = R"([{"name":"app1","mode":"PUBLIC","desc":"via the proxy"}])";
      const std::string reply =
          line.rfind("CONNECT ", 0) == 0
              ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body;
      send(c, reply.data(), static_cast<int>(reply.size()), 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  u_short port_ = 0;
  int error_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

const wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The Internet settings' connection value: a version word (Wine reads only
// 0x46, and takes any other for the default settings), a change counter,
// the flags (1 direct, 2 the manual proxy), then the proxy list, the bypass
// list and the configuration script's address, each after its length, all
// words little-endian.
std::string connectionSettings(uint32_t flags, const std::string& proxies,
                               const std::string& bypass) {
  std::string b;
  auto word = [&b](size_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  word(0x46);
  word(1);
  word(flags);
  word(proxies.size());
  b += proxies;
  word(bypass.size());
  b += bypass;
  word(0);
  b.append(32, '\0');
  return b;
}

void setInternetSettings(uint32_t flags, const std::string& proxies, const std::string& bypass) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  std::string value = connectionSettings(flags, proxies, bypass);
  EXPECT_EQ(
      RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size())),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

bool isProxyVariable(const std::wstring& entry) {
  std::wstring name = entry.substr(0, entry.find(L'='));
  for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
  return name.size() >= 6 && name.compare(name.size() - 6, 6, L"_proxy") == 0;
}

// What `klumoctl list` prints when the proxy stand-in answers.
const char kListed[] =
    "Name      Mode        Desc\n"
    "app1      PUBLIC      via the proxy\n";

// The Linux build's error for a controller named `host` that the resolver
// does not know, after the date prefix.
std::string unknownHost(const std::string& host) {
  std::string get =
      "Get \"http://" + host + "/v1/evons\": dial tcp: lookup " + host + ": no such host";
  return "Error " + get + ": " + get + " (Request ID: R)\n";
}

class SystemProxy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(proxy_.error(), 0) << "the proxy stand-in cannot listen"; }
  void TearDown() override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"DefaultConnectionSettings");
      RegCloseKey(key);
    }
  }

  // `klumoctl list` against the controller `url`, with this process's
  // environment less its proxy variables, plus the login and `vars`.
  testing::Ran list(const std::string& url, const std::vector<std::string>& vars = {}) {
    std::string hosts = tmp_.path() + "/hosts.json";
    HANDLE h = CreateFileW(os::windows::toWide(hosts).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    std::string text = R"({"lumo-controller": ")" + url + "\"}";
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);

    std::wstring env;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* p = own; *p != L'\0'; p += wcslen(p) + 1) {
      if (!isProxyVariable(p)) env.append(p).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
    for (const std::string& v :
         {std::string("KLUMOCTL_ACCESS_KEY=AK"), std::string("KLUMOCTL_SECRET_KEY=SK")}) {
      env.append(os::windows::toWide(v)).push_back(L'\0');
    }
    for (const std::string& v : vars) env.append(os::windows::toWide(v)).push_back(L'\0');
    testing::Ran r = testing::runProgram(
        testing::klumoctlExe(), L"--hosts_config \"" + os::windows::toWide(hosts) + L"\" list",
        DETACHED_PROCESS, &env);
    r.err = std::regex_replace(testing::withoutDatePrefix(r.err),
                               std::regex("Request ID: [A-Za-z0-9_-]+"), "Request ID: R");
    return r;
  }

  testing::TempDir tmp_;
  ProxyStandIn proxy_;
};

TEST_F(SystemProxy, TheSettingsProxyCarriesTheRequestInAbsoluteForm) {
  struct Case {
    std::string proxies, bypass;
  };
  const Case cases[] = {
      {proxy_.address(), ""},
      {"https=127.0.0.1:1 http=" + proxy_.address(), "<local>;*.corp;klumo.invalid.example"},
  };
  for (const Case& c : cases) {
    setInternetSettings(3, c.proxies, c.bypass);
    testing::Ran r = list("http://klumo.invalid");
    EXPECT_EQ(r.status, 0u) << c.proxies;
    EXPECT_EQ(r.out, kListed) << c.proxies;
    EXPECT_EQ(r.err, "") << c.proxies;
    EXPECT_EQ(proxy_.takeRequests(),
              std::vector<std::string>{"GET http://klumo.invalid/v1/evons HTTP/1.1"})
        << c.proxies;
  }
}

// Windows reaches a proxy named without a port on port 80 (libcurl's own
// default is 1080). Where that port is taken or barred, nothing is checked.
TEST_F(SystemProxy, AProxyNamedWithoutAPortIsOnPort80) {
  ProxyStandIn onPort80(80);
  if (onPort80.error() != 0) GTEST_SKIP() << "port 80 is not free: " << onPort80.error();
  setInternetSettings(3, "127.0.0.1", "");
  testing::Ran r = list("http://klumo.invalid");
  EXPECT_EQ(r.out, kListed);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(onPort80.takeRequests(),
            std::vector<std::string>{"GET http://klumo.invalid/v1/evons HTTP/1.1"});
}

// An https controller is reached through a tunnel of the settings' https
// proxy; this one refuses it, in the Linux build's words.
TEST_F(SystemProxy, TheSettingsHttpsProxyIsAskedForATunnel) {
  setInternetSettings(3, "http=127.0.0.1:1;https=" + proxy_.address(), "*.corp");
  testing::Ran r = list("https://klumo.invalid");
  EXPECT_EQ(r.status, 1u);
  EXPECT_EQ(r.out, "");
  const std::string get =
      "Get \"https://klumo.invalid/v1/evons\": CONNECT tunnel failed, response 403";
  EXPECT_EQ(r.err, "Error " + get + ": " + get + " (Request ID: R)\n");
  EXPECT_EQ(proxy_.takeRequests(), std::vector<std::string>{"CONNECT klumo.invalid:443 HTTP/1.1"});
}

// A bypass entry as Windows reads it (wildcards, letters in any case, names
// without a dot for "<local>"), no_proxy of the environment, and a manual
// proxy that is switched off: the host is looked up and, unknown, reported
// in the Linux build's words.
TEST_F(SystemProxy, AHostTheSettingsBypassIsReachedDirectly) {
  struct Case {
    uint32_t flags;
    std::string bypass, host;
    std::vector<std::string> vars;
  };
  const Case cases[] = {
      {3, "*.corp;klumo.invalid", "klumo.invalid", {}},
      {3, "*.invalid", "klumo.invalid", {}},
      {3, "KLUMO.*", "klumo.invalid", {}},
      {3, "<local>", "klumo", {}},
      {3, "*.corp", "klumo.invalid", {"no_proxy=klumo.invalid"}},
      {1, "", "klumo.invalid", {}},
  };
  for (const Case& c : cases) {
    setInternetSettings(c.flags, proxy_.address(), c.bypass);
    testing::Ran r = list("http://" + c.host, c.vars);
    EXPECT_EQ(r.status, 1u) << c.bypass;
    EXPECT_EQ(r.out, "") << c.bypass;
    EXPECT_EQ(r.err, unknownHost(c.host)) << c.bypass;
    EXPECT_EQ(proxy_.takeRequests(), std::vector<std::string>{}) << c.bypass;
  }
}

TEST_F(SystemProxy, AProxyVariableWinsOverTheSettings) {
  ProxyStandIn settingsProxy;
  setInternetSettings(3, settingsProxy.address(), "");
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy"}) {
    testing::Ran r = list("http://klumo.invalid", {name + ("=http://" + proxy_.address())});
    EXPECT_EQ(r.status, 0u) << name;
    EXPECT_EQ(r.out, kListed) << name;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(proxy_.takeRequests(),
              std::vector<std::string>{"GET http://klumo.invalid/v1/evons HTTP/1.1"})
        << name;
  }
  // A variable of the other scheme leaves this one to the settings.
  testing::Ran r = list("http://klumo.invalid", {"https_proxy=http://" + proxy_.address()});
  EXPECT_EQ(r.out, kListed);
  EXPECT_EQ(settingsProxy.takeRequests(),
            std::vector<std::string>{"GET http://klumo.invalid/v1/evons HTTP/1.1"});
  EXPECT_EQ(proxy_.takeRequests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace klumo
