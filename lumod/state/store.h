// lumod's durable state: one SQLite database in the state folder, written in
// WAL mode. Every request runs inside one transaction: one that may write
// (`transact`) takes the single writer's turn, so concurrent requests see
// each other's effects whole or not at all; one that only reads (`read`)
// runs on a connection of its own beside the writer, on the last committed
// state, and never waits for it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lumod::state {

// The prepared statements of one connection, kept for the next request that
// runs the same text: parsing a statement costs more than running most of
// lumod's queries.
class StmtCache {
 public:
  StmtCache() = default;
  ~StmtCache();  // finalizes them, before their connection closes
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;

  struct Entry {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  // Statements built from data would grow the cache without end; past this
  // many texts a statement is prepared for one use.
  static constexpr size_t kMaxEntries = 256;
  std::map<std::string, Entry, std::less<>> entries;
};

// One prepared statement. Parameters are bound by position (1-based) in the
// order given; `step()` yields rows until it returns false. With a cache, a
// statement of the same text that is not in use is reset and reused.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql, StmtCache* cache = nullptr);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(std::string_view text);
  Stmt& bind(const char* text) { return bind(std::string_view(text)); }
  Stmt& bind(int64_t number);
  Stmt& bind(int number) { return bind(static_cast<int64_t>(number)); }
  Stmt& bind(uint64_t number) { return bind(static_cast<int64_t>(number)); }

  // Advances to the next row; false at the end. A failing step throws
  // StoreFailure, which `transact` turns into a rolled-back error.
  bool step();
  // Runs a statement that yields no rows.
  void run();

  std::string text(int column) const;
  int64_t integer(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  StmtCache::Entry* cached_ = nullptr;  // the cache's entry of stmt_, if any
  int next_ = 1;
};

// Thrown inside a transaction body by Stmt on an SQLite failure; caught by
// Store::transact and never beyond it.
struct StoreFailure {
  std::string text;
};

class Tx {
 public:
  explicit Tx(sqlite3* db, StmtCache* cache = nullptr) : db_(db), cache_(cache) {}
  Stmt sql(std::string_view statement) const { return Stmt(db_, statement, cache_); }
  // The rowid of the last insert in this connection.
  int64_t lastId() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_;
  StmtCache* cache_;
};

class Store {
 public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens (creating when missing) the database file lumod.db in `dir` and
  // brings its schema up to date.
  klumo::Error open(const std::string& dir);

  // Runs `body` in one transaction: committed when it returns true, rolled
  // back when it returns false or the store fails (the failure is returned).
  klumo::Error transact(const std::function<bool(Tx&)>& body);
  // Runs `body` in a read transaction on one of the reading connections; a
  // statement that would write fails it. Readers never wait for the writer.
  klumo::Error read(const std::function<void(Tx&)>& body);

 private:
  struct Reader;
  // A reading connection, taken from the pool (or opened) for one read.
  klumo::Result<std::unique_ptr<Reader>> takeReader();
  void giveBack(std::unique_ptr<Reader> reader);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<StmtCache> writerCache_;
  std::mutex mu_;
  std::mutex readersMu_;                              // held only to take or give back a connection
  std::vector<std::unique_ptr<Reader>> idleReaders_;  // as many as reads ever ran at once
};

}  // namespace lumod::state
