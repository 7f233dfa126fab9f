#include "lumod/state/settings.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumod::state {
namespace {

klumo::Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return klumo::newError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "AK:SK" -> the pair; the secret may itself hold colons. `where` names the
// origin in errors, which never show the secret.
klumo::Error addUser(const std::string& pair, const std::string& where, Settings& settings) {
  auto colon = pair.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 == pair.size()) {
    return klumo::newError(where + ": a user is ACCESS_KEY:SECRET_KEY, both non-empty");
  }
  settings.users[pair.substr(0, colon)] = pair.substr(colon + 1);
  return {};
}

klumo::Result<int64_t> number(const std::string& flag, const std::string& value) {
  try {
    size_t used = 0;
    long long n = std::stoll(value, &used);
    if (used == value.size() && n >= 0) return static_cast<int64_t>(n);
  } catch (...) {
  }
  return klumo::newError(flag + " needs a number >= 0, got " + value);
}

}  // namespace

std::string usageText() {
  return R"(Usage: lumod [flags]

A local controller for klumoctl: the controller's HTTP API on one loopback
address, with signed requests and its state in an SQLite database.

Flags:
  --listen HOST:PORT           address to serve (default 127.0.0.1:3214; port 0 picks one)
  --state DIR                  folder of the database (default $HOME/.lumod)
  --user AK:SK                 a user's key pair; repeat for more users
  --users FILE                 users, one AK:SK per line ('#' starts a comment)
  --registry HOST:PORT         the image registry that push and pull tokens name
  --registry-token-file FILE   the registry password handed out in those tokens
  --operator-key-file FILE     key of the signatures that the user clean-up needs
  --catalog FILE               JSON {"regions": [...], "flavors": [...]} replacing the defaults
  --settle-ms N                milliseconds a new instance takes to run (default 2000)
  --max-instances N            largest instance count one deployment may ask for (default 64)
  --runtime sim|docker|swarm   where instances run: simulated (default), as containers
                               of one Engine, or as services of a Swarm
  --engine ADDRESS             the Docker Engine (a Swarm manager for swarm),
                               unix:///PATH or tcp://HOST:PORT
                               (default $DOCKER_HOST, else unix:///var/run/docker.sock)
  --router-listen HOST:PORT    serve every evon at http://EVON.REGION.DOMAIN:PORT through
                               caddy, which lumod starts (docker and swarm; default: no router)
  --router-domain DOMAIN       the domain of those addresses (default localhost, which
                               curl and browsers send to this machine)
  -h, --help                   this text
At least one user is required.
)";
}

klumo::Error addUsersFile(const std::string& path, Settings& settings) {
  auto text = readFile(path);
  if (text.err) return text.err;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    settings.warnings.push_back(fmt::format(
        "permissions {:04o} for '{}' are too open: other users can read or change the secret keys "
        "in it (chmod 600 it)",
        st.st_mode & 07777, path));
  }
  std::istringstream lines(text.value);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (auto err = addUser(line, path + " line " + std::to_string(n), settings)) return err;
  }
  return {};
}

klumo::Result<Settings> parseSettings(const std::vector<std::string>& args) {
  Settings s;
  std::string tokenFile, operatorFile;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i], value;
    bool inlineValue = false;
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inlineValue = true;
    }
    if (flag == "-h" || flag == "--help") {
      s.help = true;
      continue;
    }
    static const char* const kWithValue[] = {"--listen",
                                             "--state",
                                             "--user",
                                             "--users",
                                             "--registry",
                                             "--registry-token-file",
                                             "--operator-key-file",
                                             "--catalog",
                                             "--settle-ms",
                                             "--max-instances",
                                             "--runtime",
                                             "--engine",
                                             "--router-listen",
                                             "--router-domain"};
    bool known = false;
    for (const char* f : kWithValue) known = known || flag == f;
    if (!known) return klumo::newError("unknown flag " + flag + " (see lumod --help)");
    if (!inlineValue) {
      if (i + 1 >= args.size()) return klumo::newError(flag + " needs a value");
      value = args[++i];
    }
    if (flag == "--listen") {
      s.listen = value;
    } else if (flag == "--state") {
      s.state = value;
    } else if (flag == "--user") {
      if (auto err = addUser(value, "--user", s)) return err;
    } else if (flag == "--users") {
      if (auto err = addUsersFile(value, s)) return err;
    } else if (flag == "--registry") {
      s.registry = value;
    } else if (flag == "--registry-token-file") {
      tokenFile = value;
    } else if (flag == "--operator-key-file") {
      operatorFile = value;
    } else if (flag == "--catalog") {
      s.catalogFile = value;
    } else if (flag == "--settle-ms") {
      auto n = number(flag, value);
      if (n.err) return n.err;
      s.settleMs = n.value;
    } else if (flag == "--runtime") {
      if (value != "sim" && value != "docker" && value != "swarm") {
        return klumo::newError("--runtime is sim, docker or swarm, got " + value);
      }
      s.runtime = value;
    } else if (flag == "--engine") {
      s.engine = value;
    } else if (flag == "--router-listen") {
      s.routerListen = value;
    } else if (flag == "--router-domain") {
      s.routerDomain = value;
    } else if (flag == "--max-instances") {
      auto n = number(flag, value);
      if (n.err) return n.err;
      s.maxInstances = static_cast<uint64_t>(n.value);
    }
  }
  if (s.help) return s;
  if (!tokenFile.empty()) {
    auto t = readFile(tokenFile);
    if (t.err) return t.err;
    s.registryToken = trim(t.value);
  }
  if (!operatorFile.empty()) {
    auto t = readFile(operatorFile);
    if (t.err) return t.err;
    s.operatorKey = trim(t.value);
    if (s.operatorKey.empty()) return klumo::newError(operatorFile + " holds no key");
  }
  if (!s.registry.empty() && s.registryToken.empty()) {
    return klumo::newError("--registry needs --registry-token-file with the registry password");
  }
  if (s.users.empty()) {
    return klumo::newError("no user configured: give --user AK:SK or --users FILE");
  }
  if (!s.routerListen.empty() && s.runtime == "sim") {
    return klumo::newError(
        "--router-listen needs --runtime docker or swarm: simulated instances "
        "answer no requests");
  }
  if (s.runtime != "sim" && s.engine.empty()) {
    const char* host = std::getenv("DOCKER_HOST");
    s.engine = host && *host ? host : "unix:///var/run/docker.sock";
  }
  if (s.state.empty()) {
    const char* home = std::getenv("HOME");
    s.state = std::string(home && *home ? home : ".") + "/.lumod";
  }
  return s;
}

}  // namespace lumod::state
