// push's Engine calls over npipe:// against a small Engine stand-in on a
// named pipe of the test's own: version check, tag, the push stream, remove.
#include <winsock2.h>
// after winsock2.h
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "docker/engine_client.h"
#include "http/body.h"
#include "os/pipe_relay.h"

namespace klumo {
namespace {

// Answers one request per connection of the pipe, as a table says, and
// notes each request line.
class PipeEngine {
 public:
  explicit PipeEngine(std::wstring name) : name_(std::move(name)) {
    // The first instance exists before the client looks for the pipe.
    next_ = newInstance();
    thread_ = std::thread([this] { serve(); });
  }
  ~PipeEngine() {
    stop_ = true;
    // A last connection wakes the server from its wait.
    HANDLE h = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    thread_.join();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  HANDLE newInstance() {
    return CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
  }
  static std::string answer(const std::string& line) {
    auto reply = [](const std::string& status, const std::string& body) {
      return "HTTP/1.1 " + status +
             "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    if (line.rfind("GET /v1.20/version ", 0) == 0)
      return reply("200 OK", R"({"Version":"1.13.1","ApiVersion":"1.26"})");
    if (line.rfind("POST /v1.20/images/app/tag?", 0) == 0) return reply("201 Created", "");
    if (line.rfind("POST /v1.20/images/reg.example/app/push?tag=1.0 ", 0) == 0) {
      return reply("200 OK",
                   "{\"status\":\"Pushing\",\"id\":\"abc\"}\r\n{\"status\":\"1.0: digest: sha256:0 "
                   "size: 1\"}\r\n");
    }
    if (line.rfind("DELETE /v1.20/images/reg.example/app:1.0?noprune=1 ", 0) == 0) {
      return reply("200 OK", R"([{"Untagged":"reg.example/app:1.0"}])");
    }
    return reply("404 Not Found", R"({"message":"no such route"})");
  }
  void serve() {
    while (!stop_) {
      HANDLE h = next_;
      BOOL connected = ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
      next_ = newInstance();
      if (!connected || stop_) {
        CloseHandle(h);
        continue;
      }
      std::string got;
      char buf[4096];
      DWORD n = 0;
      while (got.find("\r\n\r\n") == std::string::npos &&
             ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
        got.append(buf, n);
      }
      std::string line = got.substr(0, got.find("\r\n"));
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(line);
      }
      std::string out = answer(line);
      DWORD written = 0;
      WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
      FlushFileBuffers(h);
      DisconnectNamedPipe(h);
      CloseHandle(h);
    }
    CloseHandle(next_);
  }

  std::wstring name_;
  HANDLE next_ = INVALID_HANDLE_VALUE;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

TEST(NamedPipeEngine, VersionTagPushStreamAndRemoveOverThePipe) {
  const std::string pipe = "klumo-engine-" + std::to_string(GetCurrentProcessId());
  PipeEngine engine(L"\\\\.\\pipe\\" + std::wstring(pipe.begin(), pipe.end()));
  auto client = docker::EngineClient::New("npipe:////./pipe/" + pipe, "1.20", {});
  ASSERT_TRUE(client.ok()) << client.err.text();
  Ctx ctx = Context::Background();
  auto version = client.value->ServerVersion(ctx);
  ASSERT_TRUE(version.ok()) << version.err.text();
  EXPECT_EQ(version.value, "1.13.1");
  EXPECT_FALSE(client.value->ImageTag(ctx, "app", "reg.example/app:1.0"));
  auto stream = client.value->ImagePush(ctx, "reg.example/app:1.0", "e30=");
  ASSERT_TRUE(stream.ok()) << stream.err.text();
  auto body = http::readAll(*stream.value);
  EXPECT_EQ(body.value,
            "{\"status\":\"Pushing\",\"id\":\"abc\"}\r\n{\"status\":\"1.0: digest: sha256:0 size: "
            "1\"}\r\n");
  stream.value->Close();
  EXPECT_FALSE(client.value->ImageRemove(ctx, "reg.example/app:1.0"));
  auto seen = engine.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "GET /v1.20/version HTTP/1.1");
  EXPECT_EQ(seen[1].rfind("POST /v1.20/images/app/tag?", 0), 0u) << seen[1];
  EXPECT_EQ(seen[2], "POST /v1.20/images/reg.example/app/push?tag=1.0 HTTP/1.1");
  EXPECT_EQ(seen[3], "DELETE /v1.20/images/reg.example/app:1.0?noprune=1 HTTP/1.1");
}

// Sends a version request to "127.0.0.1:PORT" and returns what came back
// before the connection closed.
std::string askOverLoopback(const std::string& address) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(address.find(':') + 1))));
  std::string got;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string req =
        "GET /v1.20/version HTTP/1.1\r\nHost: docker\r\nConnection: close\r\n\r\n";
    send(s, req.data(), static_cast<int>(req.size()), 0);
    char buf[4096];
    for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, n);
  }
  closesocket(s);
  return got;
}

// The child half of the test below: run in a process of its own, it must
// find the relay closed to it.
TEST(PipeRelayPeer, AnotherProcessIsRefused) {
  const char* address = std::getenv("KLUMO_RELAY_ADDRESS");
  if (address == nullptr) GTEST_SKIP() << "run by PipeRelay.OnlyThisProcessReachesThePipe";
  EXPECT_EQ(askOverLoopback(address), "");
}

// Any local user can reach a loopback port, and the pipe admits only the users
// its owner chose: the relay carries only this process's own connections.
TEST(PipeRelay, OnlyThisProcessReachesThePipe) {
  const std::string pipe = "klumo-relay-" + std::to_string(GetCurrentProcessId());
  PipeEngine engine(L"\\\\.\\pipe\\" + std::wstring(pipe.begin(), pipe.end()));
  auto relay = os::PipeRelay::open("//./pipe/" + pipe);
  ASSERT_TRUE(relay.ok()) << relay.err.text();
  const std::string address = relay.value->address();
  EXPECT_NE(askOverLoopback(address).find("\"ApiVersion\":\"1.26\""), std::string::npos);

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=PipeRelayPeer.AnotherProcessIsRefused";
  SetEnvironmentVariableW(L"KLUMO_RELAY_ADDRESS",
                          std::wstring(address.begin(), address.end()).c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  SetEnvironmentVariableW(L"KLUMO_RELAY_ADDRESS", nullptr);
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(engine.requests(), std::vector<std::string>{"GET /v1.20/version HTTP/1.1"});
}

// Making the client does not look for the pipe; the first request finds it
// missing and names the address as it was given, in either form.
TEST(NamedPipeEngine, AMissingPipeIsNamedByItsAddress) {
  for (const std::string host :
       {"npipe:////./pipe/klumo-no-such-engine", "npipe://./pipe/klumo-no-such-engine"}) {
    auto client = docker::EngineClient::New(host, "1.20", {});
    ASSERT_TRUE(client.ok()) << client.err.text();
    EXPECT_EQ(client.value->ServerVersion(Context::Background()).err.text(),
              "Cannot connect to the Docker daemon at " + host + ". Is the docker daemon running?");
  }
}

}  // namespace
}  // namespace klumo
