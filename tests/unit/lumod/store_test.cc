// The store's two kinds of transaction: reads run beside the writer on the
// last committed state and cannot write; statements are reused.
#include "lumod/state/store.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/temp_dir.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

int64_t countUsers(Tx& tx) {
  auto q = tx.sql("SELECT COUNT(*) FROM users");
  q.step();
  return q.integer(0);
}

TEST(Store, AReadDoesNotWaitForTheWriter) {
  klumo::testing::TempDir dir;
  Store store;
  ASSERT_FALSE(store.open(dir.path()));
  ASSERT_FALSE(store.transact([](Tx& tx) {
    tx.sql("INSERT INTO users (access_key) VALUES ('AK1')").run();
    return true;
  }));

  // A writer holds its turn, with a row written and not committed, until
  // the read below is done: the read neither waits for it nor sees the row.
  std::promise<void> written, readDone;
  std::thread writer([&] {
    store.transact([&](Tx& tx) {
      tx.sql("INSERT INTO users (access_key) VALUES ('AK2')").run();
      written.set_value();
      readDone.get_future().wait();
      return true;
    });
  });
  written.get_future().wait();
  int64_t seen = -1;
  EXPECT_FALSE(store.read([&](Tx& tx) { seen = countUsers(tx); }));
  readDone.set_value();
  writer.join();
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(store.read([&](Tx& tx) { seen = countUsers(tx); }));
  EXPECT_EQ(seen, 2);
}

TEST(Store, AReadCannotWrite) {
  klumo::testing::TempDir dir;
  Store store;
  ASSERT_FALSE(store.open(dir.path()));
  auto err =
      store.read([](Tx& tx) { tx.sql("INSERT INTO users (access_key) VALUES ('AK')").run(); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "attempt to write a readonly database");
  int64_t n = -1;
  EXPECT_FALSE(store.read([&](Tx& tx) { n = countUsers(tx); }));
  EXPECT_EQ(n, 0);
}

// The same text in use twice at once (a query inside another's loop) gets
// two statements; each keeps its own bindings and rows, and both are
// reused by the next transaction.
TEST(Store, AStatementInUseIsNotHandedOutTwice) {
  klumo::testing::TempDir dir;
  Store store;
  ASSERT_FALSE(store.open(dir.path()));
  ASSERT_FALSE(store.transact([](Tx& tx) {
    for (const char* ak : {"A", "B", "C"})
      tx.sql("INSERT INTO users (access_key) VALUES (?)").bind(ak).run();
    return true;
  }));
  const char* kAfter = "SELECT access_key FROM users WHERE access_key > ? ORDER BY access_key";
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> pairs;
    EXPECT_FALSE(store.read([&](Tx& tx) {
      auto outer = tx.sql(kAfter);
      outer.bind("");
      while (outer.step()) {
        std::string a = outer.text(0);
        auto inner = tx.sql(kAfter);
        inner.bind(a);
        while (inner.step()) pairs.push_back(a + inner.text(0));
      }
    }));
    EXPECT_EQ(pairs, (std::vector<std::string>{"AB", "AC", "BC"})) << "round " << round;
  }
}

}  // namespace
}  // namespace lumod::testing
