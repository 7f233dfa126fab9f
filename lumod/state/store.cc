#include "lumod/state/store.h"

#include <filesystem>

namespace lumod::state {
namespace {

// Tables of the model. Records that lumod only keeps and hands back (the
// stored rules of an evon) are held as the JSON text they arrived as. The
// docker runtime keeps the state of each deployment's rollout, how far it
// has read each container's output, and the owner label of its containers.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  uid INTEGER PRIMARY KEY AUTOINCREMENT,
  access_key TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS evons (
  name TEXT PRIMARY KEY,
  owner INTEGER NOT NULL,
  mode TEXT NOT NULL,
  descr TEXT NOT NULL,
  official INTEGER NOT NULL DEFAULT 0,
  frozen INTEGER NOT NULL DEFAULT 0,
  seq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS grants (
  evon TEXT NOT NULL,
  uid INTEGER NOT NULL,
  PRIMARY KEY (evon, uid));
CREATE TABLE IF NOT EXISTS releases (
  evon TEXT NOT NULL,
  verstr TEXT NOT NULL,
  seq INTEGER NOT NULL,
  args TEXT NOT NULL,
  ctime_ms INTEGER NOT NULL,
  PRIMARY KEY (evon, verstr));
CREATE TABLE IF NOT EXISTS deployments (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  evon TEXT NOT NULL,
  verstr TEXT NOT NULL,
  region TEXT NOT NULL,
  origin INTEGER NOT NULL,
  expect INTEGER NOT NULL,
  ctime_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS instances (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  evon TEXT NOT NULL,
  verstr TEXT NOT NULL,
  region TEXT NOT NULL,
  ctime_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS logs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  evon TEXT NOT NULL,
  verstr TEXT NOT NULL,
  region TEXT NOT NULL,
  instance_id TEXT NOT NULL,
  ts_ms INTEGER NOT NULL,
  type TEXT NOT NULL,
  message TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS logs_by_release ON logs (evon, verstr, region, ts_ms);
CREATE INDEX IF NOT EXISTS logs_by_instance ON logs (instance_id, seq);
CREATE TABLE IF NOT EXISTS rollouts (
  deployment_id TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  reason TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rollout_clock (
  deployment_id TEXT PRIMARY KEY,
  since_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS log_cursors (
  container TEXT PRIMARY KEY,
  last_ns INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runtime_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS kept (
  evon TEXT NOT NULL,
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (evon, kind, key));
)sql";

klumo::Error execOn(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : "unknown failure";
    sqlite3_free(msg);
    return klumo::newError(text);
  }
  return {};
}

// One statement of `tx` that yields no rows, its failure as an error.
klumo::Error runOne(const Tx& tx, const char* sql) {
  try {
    tx.sql(sql).run();
  } catch (const StoreFailure& f) {
    return klumo::newError(f.text);
  }
  return {};
}

// Runs `body` between `begin` and COMMIT, or ROLLBACK when it returns false
// or a statement fails (that failure is returned).
klumo::Error runTx(const Tx& tx, const char* begin, const std::function<bool(Tx&)>& body) {
  if (auto err = runOne(tx, begin)) return err;
  Tx inner = tx;
  bool commit = false;
  std::string failure;
  try {
    commit = body(inner);
  } catch (const StoreFailure& f) {
    failure = f.text;
  }
  if (!failure.empty() || !commit) {
    runOne(tx, "ROLLBACK;");
    return failure.empty() ? klumo::Error() : klumo::newError(failure);
  }
  return runOne(tx, "COMMIT;");
}

}  // namespace

StmtCache::~StmtCache() {
  for (auto& [text, e] : entries) sqlite3_finalize(e.stmt);
}

Stmt::Stmt(sqlite3* db, std::string_view sql, StmtCache* cache) : db_(db) {
  if (cache != nullptr) {
    auto found = cache->entries.find(sql);
    if (found != cache->entries.end() && !found->second.inUse) {
      cached_ = &found->second;
      cached_->inUse = true;
      stmt_ = cached_->stmt;
      return;
    }
    if (found != cache->entries.end() || cache->entries.size() >= StmtCache::kMaxEntries) {
      cache = nullptr;  // this one is for one use
    }
  }
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    throw StoreFailure{sqlite3_errmsg(db)};
  }
  if (cache != nullptr) {
    cached_ =
        &cache->entries.emplace(std::string(sql), StmtCache::Entry{stmt_, true}).first->second;
  }
}

Stmt::~Stmt() {
  if (cached_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  cached_->inUse = false;
}

Stmt& Stmt::bind(std::string_view text) {
  sqlite3_bind_text(stmt_, next_++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::bind(int64_t number) {
  sqlite3_bind_int64(stmt_, next_++, number);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StoreFailure{sqlite3_errmsg(db_)};
}

void Stmt::run() {
  while (step()) {
  }
}

std::string Stmt::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}

int64_t Stmt::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

struct Store::Reader {
  sqlite3* db = nullptr;
  std::unique_ptr<StmtCache> cache = std::make_unique<StmtCache>();
  ~Reader() {
    cache.reset();
    sqlite3_close(db);
  }
};

Store::Store() = default;

Store::~Store() {
  idleReaders_.clear();
  writerCache_.reset();
  if (db_) sqlite3_close(db_);
}

klumo::Error Store::open(const std::string& dir) {
  // SQLite's memory statistics take one process-wide mutex at every
  // allocation, which readers on many threads then queue on; lumod never
  // reads them. Only possible before SQLite's first use.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return klumo::newError("cannot create state folder " + dir + ": " + ec.message());
  std::string path = dir + "/lumod.db";
  path_ = path;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return klumo::newError("cannot open " + path + ": " + text);
  }
  // WAL keeps readers and the writer apart and survives a crash mid-write;
  // NORMAL sync is durable at every checkpoint and fast enough per request.
  for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;",
                             "PRAGMA busy_timeout=5000;", "PRAGMA foreign_keys=ON;"}) {
    if (auto err = execOn(db_, pragma)) return klumo::wrapf("cannot set up " + path + ": ", err);
  }
  if (auto err = execOn(db_, kSchema)) return klumo::wrapf("cannot create the schema: ", err);
  writerCache_ = std::make_unique<StmtCache>();
  return {};
}

klumo::Error Store::transact(const std::function<bool(Tx&)>& body) {
  std::lock_guard<std::mutex> lock(mu_);
  return runTx(Tx(db_, writerCache_.get()), "BEGIN IMMEDIATE;", body);
}

klumo::Error Store::read(const std::function<void(Tx&)>& body) {
  auto reader = takeReader();
  if (reader.err) return reader.err;
  // A read has nothing to keep: it ends the same whether it commits or not.
  auto err = runTx(Tx(reader.value->db, reader.value->cache.get()), "BEGIN;", [&](Tx& tx) {
    body(tx);
    return true;
  });
  giveBack(std::move(reader.value));
  return err;
}

klumo::Result<std::unique_ptr<Store::Reader>> Store::takeReader() {
  {
    std::lock_guard<std::mutex> lock(readersMu_);
    if (!idleReaders_.empty()) {
      auto r = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return r;
    }
  }
  auto r = std::make_unique<Reader>();
  if (sqlite3_open_v2(path_.c_str(), &r->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string text = r->db ? sqlite3_errmsg(r->db) : "out of memory";
    return klumo::newError("cannot open " + path_ + " to read: " + text);
  }
  // query_only makes a write through this connection fail instead of
  // slipping past the writer's turn.
  for (const char* pragma : {"PRAGMA busy_timeout=5000;", "PRAGMA query_only=1;"}) {
    if (auto err = execOn(r->db, pragma)) {
      return klumo::wrapf("cannot set up a reader of " + path_ + ": ", err);
    }
  }
  return r;
}

void Store::giveBack(std::unique_ptr<Reader> reader) {
  std::lock_guard<std::mutex> lock(readersMu_);
  idleReaders_.push_back(std::move(reader));
}

}  // namespace lumod::state
