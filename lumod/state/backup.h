// `lumod backup`: a consistent copy of the database of a state folder, made
// with SQLite's online backup while a lumod may be serving from it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace lumod::state {

struct BackupArgs {
  std::string state;  // the state folder; $HOME/.lumod when not named
  std::string file;   // where the copy goes
  bool help = false;
};

// Reads the arguments after the word "backup".
klumo::Result<BackupArgs> parseBackupArgs(const std::vector<std::string>& args);

// Copies `stateDir`/lumod.db to `file`, under one read transaction, so the
// copy holds every transaction committed before it began and none in part.
// The copy is a single file (no write-ahead log beside it), checked before it
// replaces `file` whole; a failure leaves `file` as it was.
klumo::Error backupState(const std::string& stateDir, const std::string& file);

}  // namespace lumod::state
