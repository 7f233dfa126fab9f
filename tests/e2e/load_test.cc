// Many klumoctl processes at once against one lumod: nothing is lost,
// nothing is counted twice, and lumod answers none of them with a 5xx.
#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "klumoctl_user.h"
#include "signed_http.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;

constexpr int kClients = 32;

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lumod_.ok()) << lumod_.failure();
    auto r = user_.run({"login", "AK-LOAD", "load-secret"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Runs `args(i)` for i in [0, kClients) as concurrent processes.
  std::vector<testing::ProcessResult> together(
      const std::function<std::vector<std::string>(int)>& args) {
    std::vector<testing::ProcessResult> results(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] { results[i] = user_.run(args(i)); });
    }
    for (auto& t : threads) t.join();
    return results;
  }
  void expectNoServerErrorInTheLog() {
    ASSERT_EQ(lumod_.stop(), 0);  // every line is written once lumod has stopped
    std::string log = lumod_.log();
    EXPECT_FALSE(std::regex_search(log, std::regex(R"( (GET|POST|DELETE) \S+ 5\d\d )"))) << log;
  }

  LumodProcess lumod_ = LumodProcess::start({{{"AK-LOAD", "load-secret"}}, {}, 0});
  KlumoctlUser user_{lumod_, "load"};
};

TEST_F(Load, ConcurrentRegistrationsAllArrive) {
  auto results = together([](int i) {
    return std::vector<std::string>{"register", "evon-" + std::to_string(100 + i)};
  });
  for (const auto& r : results) {
    EXPECT_EQ(r.status, 0) << r.err;
  }
  auto list = user_.run({"list"});
  std::string want = "Name          Mode         Desc\n";
  for (int i = 0; i < kClients; ++i) {
    EXPECT_NE(list.out.find("\nevon-" + std::to_string(100 + i) + "      PRIVATE      \n"),
              std::string::npos)
        << i;
  }
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), kClients + 1) << list.out;
  EXPECT_EQ(list.out.substr(0, want.size()), want);
  expectNoServerErrorInTheLog();
}

// A release "busy/v1" to deploy.
void makeRelease(SignedHttp& api) {
  ASSERT_EQ(api.send("POST", "/v1/evons", R"({"name":"busy","mode":"PRIVATE"})")->status, 200);
  ASSERT_EQ(api.send("POST", "/v1/evons/busy/releases",
                     R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1"})")
                ->status,
            200);
}

// In the order lumod applied them, each deployment started from the count
// the one before asked for, and the region runs what the last one asked.
void expectExactCounts(SignedHttp& api) {
  auto deployments = api.getJson("/v1/evons/busy/deployments");
  ASSERT_EQ(deployments.size(), static_cast<size_t>(kClients));
  uint64_t running = 0;
  std::set<std::string> ids;
  for (const auto& d : deployments) {
    EXPECT_EQ(d["origin"].get<uint64_t>(), running) << d.dump();
    running = d["expect"].get<uint64_t>();
    ids.insert(d["deployment_id"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kClients));
  auto groups = api.getJson("/v1/evons/busy/instances?region=z0&release_ver=v1");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["instances"].size(), running);
  auto detail = api.getJson("/v1/evons/busy/releases/v1/detail");
  EXPECT_EQ(detail["instances"][0]["expect"].get<uint64_t>(), running);
  EXPECT_EQ(detail["instances"][0]["actual"].get<uint64_t>(), running);
}

std::string expectFor(int i) { return std::to_string(i % 7 + 1); }

TEST_F(Load, ConcurrentDeploysOfOneReleaseKeepTheCountsExact) {
  SignedHttp api(lumod_.port(), "AK-LOAD", "load-secret");
  makeRelease(api);
  auto results = together([](int i) {
    return std::vector<std::string>{"deploy", "busy",     "v1",        "--region",
                                    "z0",     "--expect", expectFor(i)};
  });
  for (const auto& r : results) {
    EXPECT_EQ(r.status, 0) << r.err;
  }
  expectExactCounts(api);
  expectNoServerErrorInTheLog();
}

// The same race at the HTTP level, one connection per request.
TEST(LoadHttp, ConcurrentDeployRequestsKeepTheCountsExact) {
  auto lumod = LumodProcess::start({{{"AK-LOAD", "load-secret"}}, {}, 0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  SignedHttp setup(lumod.port(), "AK-LOAD", "load-secret");
  makeRelease(setup);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      SignedHttp api(lumod.port(), "AK-LOAD", "load-secret");
      auto res = api.send("POST", "/v1/evons/busy/deployments",
                          R"({"verstr":"v1","region":"z0","expect":)" + expectFor(i) + "}");
      if (res && res->status == 200) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kClients);
  expectExactCounts(setup);
}

}  // namespace
}  // namespace klumo::e2e
