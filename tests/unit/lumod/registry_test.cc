// The image list read from a registry that is in the middle of a push: a
// repository the catalog already names may have no tags yet.
#include "lumod/state/registry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "rpc/http_error.h"
#include "unit/lumod/layers.h"

namespace lumod {
namespace {

TEST(RegistryImages, ARepositoryWithoutTagsYetIsLeftOut) {
  httplib::Server server;
  server.Get("/v2/_catalog", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"repositories":["u1/fresh","u1/ready","u2/other"]})", "application/json");
  });
  server.Get("/v2/u1/fresh/tags/list", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"errors":[{"code":"NAME_UNKNOWN"}]})", "application/json");
  });
  server.Get("/v2/u1/ready/tags/list", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"u1/ready","tags":["1.0"]})", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Registry reg("127.0.0.1:" + std::to_string(port), "token");
  auto images = reg.images(1);
  server.stop();
  t.join();

  ASSERT_FALSE(images.err) << images.err.text();
  ASSERT_EQ(images.value.size(), 1u);
  EXPECT_EQ(images.value[0].Name, "ready");
  EXPECT_EQ(images.value[0].Tag, "1.0");
}

// A registry that cannot be reached is named with the whole reason.
TEST(RegistryImages, AnUnreachableRegistryReadsWithTheWholeError) {
  // A port just freed: nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  int port = ntohs(addr.sin_port);
  std::string address = "127.0.0.1:" + std::to_string(port);
  auto images = Registry(address, "token").images(1);
  ASSERT_TRUE(images.err);
  const auto* refusal = images.err.as<klumo::rpc::HTTPError>();
  ASSERT_NE(refusal, nullptr) << images.err.text();
  EXPECT_EQ(refusal->Code(), 500);
  EXPECT_EQ(refusal->Desc(),
            "The image registry " + address + " cannot be read: registry: Get \"http://" + address +
                "/v2/_catalog?n=1000\": dial tcp " + address + ": connect: connection refused");
}

}  // namespace
}  // namespace lumod
