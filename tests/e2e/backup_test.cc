// `lumod backup` of a lumod that is taking writes: the copy holds every
// write acknowledged before the backup began, whole, and a second lumod
// started on it serves them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "signed_http.h"
#include "support/lumod_process.h"
#include "support/subprocess.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;
using testing::runProcess;

constexpr int kWriters = 4;

// Writers that register evons until told to stop, keeping the names lumod
// acknowledged with a 200.
class WriteLoad {
 public:
  explicit WriteLoad(int port) {
    for (int w = 0; w < kWriters; ++w) {
      threads_.emplace_back([this, port, w] {
        SignedHttp api(port, "AK-B", "backup-secret");
        for (int i = 0; !stop_; ++i) {
          std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
          auto r = api.send("POST", "/v1/evons", R"({"name":")" + name + R"(","mode":"PRIVATE"})");
          if (r && r->status == 200) {
            std::lock_guard<std::mutex> lock(mu_);
            acknowledged_.insert(name);
          }
        }
      });
    }
  }
  ~WriteLoad() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  std::set<std::string> acknowledged() {
    std::lock_guard<std::mutex> lock(mu_);
    return acknowledged_;
  }
  // Waits until `n` writes are acknowledged in all.
  bool awaitCount(size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (acknowledged().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::set<std::string> acknowledged_;
  std::vector<std::thread> threads_;
};

std::set<std::string> evonNames(SignedHttp& api) {
  std::set<std::string> names;
  for (const auto& e : api.getJson("/v1/evons")) names.insert(e.at("name").get<std::string>());
  return names;
}

TEST(Backup, UnderWritesHoldsEveryAcknowledgedWriteAndServesFromARestore) {
  auto lumod = LumodProcess::start({{{"AK-B", "backup-secret"}}, {}, 0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  const std::string file = lumod.scratchDir() + "/lumod-backup.db";

  WriteLoad load(lumod.port());
  ASSERT_TRUE(load.awaitCount(200));
  std::set<std::string> before = load.acknowledged();
  auto backup = runProcess({LumodProcess::lumodPath(), "backup", "--state", lumod.stateDir(), file},
                           {{"HOME", lumod.scratchDir()}});
  ASSERT_TRUE(load.awaitCount(load.acknowledged().size() + 50));  // the writes went on
  load.stop();
  ASSERT_EQ(backup.status, 0) << backup.err;
  EXPECT_EQ(backup.out, "lumod: backup of " + lumod.stateDir() + " written to " + file + "\n");
  EXPECT_EQ(backup.err, "");

  // One private file: no journal or write-ahead log beside it, no leftover.
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(lumod.scratchDir())) {
    if (e.path().filename().string().rfind("lumod-backup", 0) == 0) beside.push_back(e.path());
  }
  EXPECT_EQ(beside, std::vector<std::string>{file});

  // The restore: the copy as the database of a fresh state folder.
  const std::string restored = lumod.scratchDir() + "/restored";
  std::filesystem::create_directories(restored);
  std::filesystem::copy_file(file, restored + "/lumod.db");
  auto second = LumodProcess::start({{{"AK-B", "backup-secret"}}, {"--state", restored}, 0});
  ASSERT_TRUE(second.ok()) << second.failure();
  SignedHttp api(second.port(), "AK-B", "backup-secret");
  std::set<std::string> served = evonNames(api);
  std::vector<std::string> missing;
  for (const auto& name : before) {
    if (!served.count(name)) missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << before.size()
                               << " acknowledged writes missing, first " << missing.front();
  // Whatever the copy holds beyond those was acknowledged too: no write in part.
  SignedHttp original(lumod.port(), "AK-B", "backup-secret");
  std::set<std::string> all = evonNames(original);
  for (const auto& name : served) EXPECT_TRUE(all.count(name)) << name;
  EXPECT_LT(served.size(), all.size());  // the writes after the copy are not in it
}

TEST(Backup, Refusals) {
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"backup"}, 2, "lumod: backup needs the FILE to write: lumod backup [--state DIR] FILE\n"},
      {{"backup", "--state"}, 2, "lumod: --state needs a value\n"},
      {{"backup", "--listen", "x"}, 2, "lumod: unknown flag --listen (see lumod --help)\n"},
      {{"backup", "a.db", "b.db"}, 2, "lumod: backup takes one FILE, got a.db and b.db\n"},
      {{"backup", "--state", dir.path(), dir.path() + "/copy.db"},
       1,
       "lumod: backup: no database in " + dir.path() + " (" + dir.path() +
           "/lumod.db is missing)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {LumodProcess::lumodPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = runProcess(argv, {{"HOME", dir.path()}});
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/copy.db"));
}

}  // namespace
}  // namespace klumo::e2e
