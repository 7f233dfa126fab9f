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
  std::string state;                         // folder of the database
  std::map<std::string, std::string> users;  // access key -> secret key
  std::string registry;                      // HOST:PORT of the image registry, or empty
  std::string registryToken;                 // the registry password handed out in tokens
  std::string operatorKey;                   // key of the user-cleanup signature, or empty
  std::string catalogFile;                   // regions and flavors; empty: the defaults
  int64_t settleMs = 2000;                   // how long instances take to start
  uint64_t maxInstances = 64;                // most instances one deployment may ask for
  std::string runtime = "sim";               // where instances run: sim, docker or swarm
  std::string engine;                        // the Docker Engine's address (docker, swarm)
  std::string routerListen;                  // HOST:PORT of the router; empty: no router
  std::string routerDomain = "localhost";    // evons are reached at EVON.REGION.DOMAIN
  bool help = false;
  // Said on stderr at start-up; lumod serves all the same.
  std::vector<std::string> warnings;
};

// The usage text of `lumod --help`.
std::string usageText();

// Reads the flags (argv without the program name) and the files they name.
// The secrets come from files (or --user, for quick trials), and no error
// text repeats a secret.
klumo::Result<Settings> parseSettings(const std::vector<std::string>& args);

// Adds the users of a users file: one ACCESS_KEY:SECRET_KEY per line; blank
// lines and lines starting with '#' are skipped. A file that other users may
// read or change adds a warning, as ssh gives for a private key.
klumo::Error addUsersFile(const std::string& path, Settings& settings);

}  // namespace lumod::state
