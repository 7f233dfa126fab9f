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

}  // namespace

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    throw StoreFailure{sqlite3_errmsg(db)};
  }
}

Stmt::~Stmt() { sqlite3_finalize(stmt_); }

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

Store::~Store() {
  if (db_) sqlite3_close(db_);
}

klumo::Error Store::exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : "unknown failure";
    sqlite3_free(msg);
    return klumo::newError(text);
  }
  return {};
}

klumo::Error Store::open(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return klumo::newError("cannot create state folder " + dir + ": " + ec.message());
  std::string path = dir + "/lumod.db";
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    return klumo::newError("cannot open " + path + ": " + text);
  }
  // WAL keeps readers and the writer apart and survives a crash mid-write;
  // NORMAL sync is durable at every checkpoint and fast enough per request.
  for (const char* pragma : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;",
                             "PRAGMA busy_timeout=5000;", "PRAGMA foreign_keys=ON;"}) {
    if (auto err = exec(pragma)) return klumo::wrapf("cannot set up " + path + ": ", err);
  }
  if (auto err = exec(kSchema)) return klumo::wrapf("cannot create the schema: ", err);
  return {};
}

klumo::Error Store::transact(const std::function<bool(Tx&)>& body) {
  std::lock_guard<std::mutex> lock(mu_);
  if (auto err = exec("BEGIN IMMEDIATE;")) return err;
  Tx tx(db_);
  bool commit = false;
  std::string failure;
  try {
    commit = body(tx);
  } catch (const StoreFailure& f) {
    failure = f.text;
  }
  if (!failure.empty() || !commit) {
    exec("ROLLBACK;");
    return failure.empty() ? klumo::Error() : klumo::newError(failure);
  }
  return exec("COMMIT;");
}

}  // namespace lumod::state
