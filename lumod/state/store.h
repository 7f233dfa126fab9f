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
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace lumod::state {

// One prepared statement. Parameters are bound by position (1-based) in the
// order given; `step()` yields rows until it returns false.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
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
  int next_ = 1;
};

// Thrown inside a transaction body by Stmt on an SQLite failure; caught by
// Store::transact and never beyond it.
struct StoreFailure {
  std::string text;
};

class Tx {
 public:
  explicit Tx(sqlite3* db) : db_(db) {}
  Stmt sql(std::string_view statement) const { return Stmt(db_, statement); }
  // The rowid of the last insert in this connection.
  int64_t lastId() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_;
};

class Store {
 public:
  Store() = default;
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
  // A reading connection, taken from the pool (or opened) for one read.
  klumo::Result<sqlite3*> takeReader();
  void giveBack(sqlite3* db);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mu_;
  std::mutex readersMu_;               // held only to take or give back a connection
  std::vector<sqlite3*> idleReaders_;  // as many as reads ever ran at once
};

}  // namespace lumod::state
