// The image list read from a registry that is in the middle of a push: a
// repository the catalog already names may have no tags yet.
#include "lumod/state/registry.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace lumod
