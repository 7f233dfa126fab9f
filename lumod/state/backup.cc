#include "lumod/state/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "lumod/state/settings.h"

namespace lumod::state {
namespace {

// Closes the connection however the copy ends.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
  std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

klumo::Error exec(const Connection& c, const char* sql, std::string* single = nullptr) {
  char* msg = nullptr;
  auto keep = [](void* out, int columns, char** values, char**) {
    if (out && columns > 0 && values[0]) *static_cast<std::string*>(out) += values[0];
    return 0;
  };
  if (sqlite3_exec(c.db, sql, keep, single, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : c.error();
    sqlite3_free(msg);
    return klumo::newError(text);
  }
  return {};
}

// Writes `path` to the disk (a file's data, or a folder's entries).
bool syncPath(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The copy itself, into `tmp`, which exists already (empty, mode 0600).
klumo::Error copyInto(const std::string& source, const std::string& tmp) {
  Connection src, dst;
  // Read-write without create: a WAL reader needs the shared-memory index,
  // and a missing database is an error, not a new empty one.
  if (sqlite3_open_v2(source.c_str(), &src.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return klumo::newError("cannot open " + source + ": " + src.error());
  }
  sqlite3_busy_timeout(src.db, 5000);
  if (sqlite3_open_v2(tmp.c_str(), &dst.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return klumo::newError("cannot open " + tmp + ": " + dst.error());
  }
  sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
  if (!b) return klumo::newError("cannot start the copy: " + dst.error());
  // All pages in one step: one read transaction, so one moment of the
  // database. Beside a WAL writer the read is never locked out for long; a
  // busy moment (a checkpoint, a recovery) is waited out.
  int rc = SQLITE_OK;
  for (int tries = 0; tries < 100; ++tries) {
    rc = sqlite3_backup_step(b, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    return klumo::newError("cannot copy " + source + ": " + sqlite3_errstr(rc));
  }
  // One self-contained file, whole and sound, before it replaces anything.
  if (auto err = exec(dst, "PRAGMA journal_mode=DELETE;")) {
    return klumo::wrapf("cannot finish the copy: ", err);
  }
  std::string check;
  if (auto err = exec(dst, "PRAGMA integrity_check;", &check)) {
    return klumo::wrapf("cannot check the copy: ", err);
  }
  if (check != "ok") return klumo::newError("the copy fails its integrity check: " + check);
  return {};
}

}  // namespace

klumo::Result<BackupArgs> parseBackupArgs(const std::vector<std::string>& args) {
  BackupArgs a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "--state") {
      if (i + 1 >= args.size()) return klumo::newError("--state needs a value");
      a.state = args[++i];
    } else if (arg.rfind("--state=", 0) == 0) {
      a.state = arg.substr(8);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return klumo::newError("unknown flag " + arg + " (see lumod --help)");
    } else if (a.file.empty()) {
      a.file = arg;
    } else {
      return klumo::newError("backup takes one FILE, got " + a.file + " and " + arg);
    }
  }
  if (a.help) return a;
  if (a.file.empty())
    return klumo::newError("backup needs the FILE to write: lumod backup [--state DIR] FILE");
  if (a.state.empty()) a.state = defaultStateDir();
  return a;
}

klumo::Error backupState(const std::string& stateDir, const std::string& file) {
  std::string source = stateDir + "/lumod.db";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) {
    return klumo::newError("no database in " + stateDir + " (" + source + " is missing)");
  }
  // The copy grows beside its destination, so the rename that puts it in
  // place is atomic; it is private from the first byte, as the state is.
  std::string tmp = file + ".tmp-" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return klumo::newError("cannot create " + tmp + ": " + std::strerror(errno));
  close(fd);
  klumo::Error err = copyInto(source, tmp);
  if (!err && !syncPath(tmp, O_RDONLY)) err = klumo::newError("cannot write " + tmp + " to disk");
  if (!err && std::rename(tmp.c_str(), file.c_str()) != 0) {
    err = klumo::newError("cannot replace " + file + ": " + std::strerror(errno));
  }
  if (err) {
    ::unlink(tmp.c_str());
    std::remove((tmp + "-journal").c_str());
    return err;
  }
  std::string dir = std::filesystem::path(file).parent_path().string();
  syncPath(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace lumod::state
