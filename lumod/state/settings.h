// lumod's settings, from its command line and the files it names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace lumod::state {

struct Settings {
  std::string listen = "127.0.0.1:3214";
  std::string state;                             // folder of the database
  std::map<std::string, std::string> users;      // access key -> secret key
  std::string registry;                          // HOST:PORT of the image registry, or empty
  std::string registryToken;                     // the registry password handed out in tokens
  std::string operatorKey;                       // key of the user-cleanup signature, or empty
  std::string catalogFile;                       // regions and flavors; empty: the defaults
  int64_t settleMs = 2000;                       // how long instances take to start
  uint64_t maxInstances = 64;                    // most instances one deployment may ask for
  std::string runtime = "sim";                   // where instances run: sim, docker or swarm
  std::string engine;                            // the Docker Engine's address (docker, swarm)
  std::string tlsCert, tlsKey;                   // PEM files; both empty: plain HTTP
  bool insecurePlainHttp = false;                // plain HTTP allowed off loopback
  std::vector<std::string> hostNames;            // more names of this lumod, NAME or NAME:PORT
  std::string metricsListen;                     // HOST:PORT of /metrics, or empty
  std::map<std::string, std::string> flagUsers;  // the --user pairs alone
  std::vector<std::string> usersFiles;           // the --users files, read again on a reload
  // The paces and limits of the docker and swarm runtimes, in milliseconds:
  // passes while something changes and while all is still, and how long
  // one Engine call may take.
  int64_t busyPassMs = 200;
  int64_t idlePassMs = 1000;
  int64_t engineCallMs = 60000;
  // The instances' output: the lines kept of each instance (older ones are
  // dropped first), the bytes a second read of each, and the Engine's own
  // rotation of its log files (json-file max-size and max-file).
  uint64_t logKeepLines = 10000;
  uint64_t logRateBytes = 64 * 1024;
  std::string logMaxSize = "10m";
  uint64_t logMaxFiles = 3;
  // The rollouts of the docker and swarm runtimes:
  int64_t stopGraceMs = 10000;             // stop signal to kill, as `docker stop` gives
  int64_t drainMs = 1000;                  // out of the router to the stop signal
  int64_t rolloutDeadlineMs = 300000;      // deploy to healthy, else the deployment fails
  std::string routerListen;                // HOST:PORT of the router; empty: no router
  std::string routerDomain = "localhost";  // evons are reached at EVON.REGION.DOMAIN
  bool routerKeepServing = false;          // the router outlives a lumod that stops
  bool help = false;
  // Said on stderr at start-up; lumod serves all the same.
  std::vector<std::string> warnings;
};

// One flag as --help and the manual page show it: "--state", "DIR", and its
// text, whose further lines follow line breaks. A flag with an `arg` takes a value.
struct FlagDoc {
  std::string name;
  std::string arg;
  std::string text;
};

// Every flag of the server, in the order of --help.
const std::vector<FlagDoc>& flagTable();
// What lumod is, the paragraph under the usage lines.
std::string aboutText();
// The usage text of `lumod --help`: usage, flags and the backup command.
std::string usageText();
// What `lumod backup` does and takes.
std::string backupUsageText();
// $HOME/.lumod: the state folder when none is named.
std::string defaultStateDir();

// Reads the flags (argv without the program name) and the files they name.
// The secrets come from files (or --user, for quick trials), and no error
// text repeats a secret.
klumo::Result<Settings> parseSettings(const std::vector<std::string>& args);

// Adds the users of a users file: one ACCESS_KEY:SECRET_KEY per line; blank
// lines and lines starting with '#' are skipped. A file that other users may
// read or change adds a warning, as ssh gives for a private key.
klumo::Error addUsersFile(const std::string& path, Settings& settings);

// The users as they are now: the --user pairs and the users files read
// again, with the warnings of that reading. An error (and no users) when a
// file cannot be read or parsed, or no user is left.
struct UsersRead {
  std::map<std::string, std::string> users;
  std::vector<std::string> warnings;
};
klumo::Result<UsersRead> readUsersAgain(const Settings& settings);

}  // namespace lumod::state
