/*
 * Turns lumod's command line, the files it names and two environment variables into one Settings
 * value, or into the first error met. parseSettings() walks the arguments once and looks up value
 * flags in flagTable(), which usageText() prints as well. After the walk it reads the token and
 * key files, checks flags against each other and fills in what is still empty. readUsersAgain()
 * rebuilds just the users, from the flagUsers and usersFiles that the walk set aside, through the
 * same addUsersFile().
 */
#include "lumod/state/settings.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lumod::state {
namespace {

// Only a failed open is an error; an empty file gives an empty string, so callers that need
// content check for it.
klumo::Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return klumo::newError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // Without this return, text that is all blanks would hand npos to substr, which throws.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "AK:SK" -> the pair; the secret may itself hold colons. `where` names the
// origin in errors, which never show the secret.
klumo::Error addUser(const std::string& pair, const std::string& where,
                     std::map<std::string, std::string>& users) {
  // Splits at the first colon: "ak:s:k" gives the key "ak" and the secret "s:k", while ":sk",
  // "ak:" and "ak" are refused.
  auto colon = pair.find(':');
  if (colon == 0 || colon == std::string::npos || colon + 1 == pair.size()) {
    return klumo::newError(where + ": a user is ACCESS_KEY:SECRET_KEY, both non-empty");
  }
  // A later pair with the same access key replaces the earlier one.
  users[pair.substr(0, colon)] = pair.substr(colon + 1);
  return {};
}

// stoll stops at the first character it cannot use, so `used` shows leftovers: "10x" converts to
// 10 with 2 of 3 characters used and is refused. Text without a number, or one too large for long
// long, throws; the empty catch leads it to the same error as a negative number.
klumo::Result<int64_t> number(const std::string& flag, const std::string& value) {
  try {
    size_t used = 0;
    long long n = std::stoll(value, &used);
    if (used == value.size() && n >= 0) return static_cast<int64_t>(n);
  } catch (...) {
  }
  return klumo::newError(flag + " needs a number >= 0, got " + value);
}

// A pace, a limit or a bound: zero would mean a worker that spins or an
// output that is never kept.
klumo::Result<int64_t> positive(const std::string& flag, const std::string& value) {
  // Errors of number() pass through unchanged, so "abc" is reported with ">= 0" and "0" with ">
  // 0".
  auto n = number(flag, value);
  if (n.err || n.value > 0) return n;
  return klumo::newError(flag + " needs a number > 0, got " + value);
}

// A size as the Engine's json-file driver takes it: digits, then k, m or g.
bool isSizeText(const std::string& v) {
  // At least one digit and a unit, at most eleven digits. "10m" passes; "10" has no unit, and "0m"
  // and "010m" fail the leading zero test at the end.
  if (v.size() < 2 || v.size() > 12) return false;
  char unit = v.back();
  if (unit != 'k' && unit != 'm' && unit != 'g') return false;
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
  }
  return v[0] != '0';
}

}  // namespace

// The flags, in the order --help and the manual page list them; a flag with
// an argument takes a value. Continuation lines of a text start with "\n".
const std::vector<FlagDoc>& flagTable() {
  // Built on the first call and then shared, so the returned reference stays valid. An empty arg
  // marks a switch, which parseSettings() handles before its table lookup. The defaults quoted in
  // the texts are separate from the initializers in Settings, so a change to one needs the other.
  static const std::vector<FlagDoc> kFlags = {
      {"--listen", "HOST:PORT", "address to serve (default 127.0.0.1:3214; port 0 picks one)"},
      {"--state", "DIR", "folder of the database (default $HOME/.lumod)"},
      {"--user", "AK:SK", "a user's key pair; repeat for more users"},
      {"--users", "FILE", "users, one AK:SK per line ('#' starts a comment)"},
      {"--registry", "HOST:PORT", "the image registry that push and pull tokens name"},
      {"--registry-token-file", "FILE", "the registry password handed out in those tokens"},
      {"--operator-key-file", "FILE", "key of the signatures that the user clean-up needs"},
      {"--catalog", "FILE", "JSON {\"regions\": [...], \"flavors\": [...]} replacing the defaults"},
      {"--settle-ms", "N", "milliseconds a new instance takes to run (default 2000)"},
      {"--max-instances", "N", "largest instance count one deployment may ask for (default 64)"},
      {"--runtime", "sim|docker|swarm",
       "where instances run: simulated (default), as containers\n"
       "of one Engine, or as services of a Swarm"},
      {"--engine", "ADDRESS",
       "the Docker Engine (a Swarm manager for swarm),\n"
       "unix:///PATH or tcp://HOST:PORT\n"
       "(default $DOCKER_HOST, else unix:///var/run/docker.sock)"},
      {"--tls-cert", "FILE", "serve HTTPS with this PEM certificate (chain)"},
      {"--tls-key", "FILE", "the PEM private key of --tls-cert"},
      {"--insecure-plain-http", "",
       "allow plain HTTP on an address other than loopback, where\n"
       "anyone on the path can read and replay signed requests"},
      {"--host-name", "NAME[:PORT]",
       "another name clients reach lumod by (a DNS name, or a\n"
       "proxy's NAME:PORT); repeat for more. Requests naming any\n"
       "other Host are refused"},
      {"--metrics-listen", "HOST:PORT", "serve Prometheus metrics on GET /metrics there, unsigned"},
      {"--router-listen", "HOST:PORT",
       "serve every evon at http://EVON.REGION.DOMAIN:PORT through\n"
       "haproxy, which lumod starts (docker and swarm; default: no router)"},
      {"--router-domain", "DOMAIN",
       "the domain of those addresses (default localhost, which\n"
       "curl and browsers send to this machine)"},
      {"--router-keep-serving", "",
       "leave the router serving the last routes when lumod stops,\n"
       "so the addresses answer through a restart (as the unit does)"},
      {"--busy-pass-ms", "N",
       "milliseconds between runtime passes while something\nchanges (default 200)"},
      {"--idle-pass-ms", "N", "the same while all is still (default 1000)"},
      {"--engine-timeout-ms", "N", "most milliseconds one Engine call may take (default 60000)"},
      {"--log-keep", "N",
       "output lines kept of each instance, oldest dropped first\n(default 10000)"},
      {"--log-rate", "BYTES",
       "most bytes of output read a second of each instance, a\n"
       "line counting 64 bytes at least (default 65536)"},
      {"--log-max-size", "SIZE",
       "the Engine's log file size per container before it\n"
       "rotates, as json-file's max-size (default 10m)"},
      {"--log-max-file", "N", "rotated log files the Engine keeps per container (default 3)"},
      {"--stop-grace-ms", "N",
       "time an instance has between the stop signal and its end\n"
       "(default 10000; the Engine counts whole seconds)"},
      {"--drain-ms", "N",
       "time between taking an instance out of the router and its\n"
       "stop signal, for the requests already sent it (default 1000)"},
      {"--rollout-deadline-ms", "N",
       "time a deployment has to become healthy before it fails\n"
       "(default 300000; at least three health check timeouts)"},
      {"-h, --help", "", "this text"},
  };
  return kFlags;
}

std::string aboutText() {
  return "A controller for klumoctl: the controller's HTTP API (over TLS when given a\n"
         "certificate), with signed requests and its state in an SQLite database.\n"
         "SIGHUP reads the users again.\n";
}

std::string usageText() {
  constexpr size_t kColumn = 31;
  std::string text = "Usage: lumod [flags]\n       lumod backup [--state DIR] FILE\n\n" +
                     aboutText() + "\nFlags:\n";
  for (const FlagDoc& f : flagTable()) {
    std::string head = "  " + f.name + (f.arg.empty() ? "" : " " + f.arg);
    // Pads the head to column 31: "  --state DIR" has 13 characters and gets 18 spaces. A head of
    // 30 or more gets exactly two, and its text starts further right.
    head.append(head.size() + 2 > kColumn ? 2 : kColumn - head.size(), ' ');
    std::string body = f.text;
    for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1)) {
      body.insert(at + 1, std::string(kColumn, ' '));
    }
    text += head + body + "\n";
  }
  return text + "At least one user is required.\n\n" + backupUsageText();
}

std::string backupUsageText() {
  return "lumod backup [--state DIR] FILE\n"
         "  Copies the database of the state folder DIR (default $HOME/.lumod) to FILE,\n"
         "  also while a lumod serves from it: the copy holds every change committed\n"
         "  before the backup began. FILE is replaced whole, readable by its owner only.\n";
}

std::string defaultStateDir() {
  // An unset or empty HOME gives "./.lumod", relative to the working directory.
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.lumod";
}

klumo::Error addUsersFile(const std::string& path, Settings& settings) {
  auto text = readFile(path);
  if (text.err) return text.err;
  struct stat st {};
  // Any permission bit for group or others adds the warning: 0640 & 077 is 040, 0600 & 077 is 0.
  // If stat fails, the file is still parsed, without a warning.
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
    // Blank and comment lines count too, so an error names the line as an editor shows it.
    ++n;
    line = trim(line);
    // A '#' starts a comment only as the first character after trimming; in "ak:s#1" it belongs to
    // the secret.
    if (line.empty() || line[0] == '#') continue;
    // The first bad line ends the reading with earlier pairs already in settings.users; both
    // callers here drop that Settings on an error.
    if (auto err = addUser(line, path + " line " + std::to_string(n), settings.users)) return err;
  }
  return {};
}

klumo::Result<UsersRead> readUsersAgain(const Settings& settings) {
  // Users and warnings gather in a scratch Settings, so a failure midway leaves the caller's
  // settings as they were.
  Settings fresh;
  fresh.users = settings.flagUsers;
  for (const auto& path : settings.usersFiles) {
    if (auto err = addUsersFile(path, fresh)) return err;
  }
  if (fresh.users.empty()) return klumo::newError("no user left in the users file");
  return UsersRead{std::move(fresh.users), std::move(fresh.warnings)};
}

// Flags apply from left to right: a repeated single-value flag keeps its last value, while --user,
// --users and --host-name add up. Checks between flags wait until after the loop, so they do not
// depend on the order of the arguments.
klumo::Result<Settings> parseSettings(const std::vector<std::string>& args) {
  Settings s;
  std::string tokenFile, operatorFile;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i], value;
    bool inlineValue = false;
    // Splits "--flag=value" at the first '=', so "--user=ak:s=k" keeps "s=k" as the secret.
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inlineValue = true;
    }
    if (flag == "-h" || flag == "--help") {
      s.help = true;
      continue;
    }
    // A switch takes no value: "--insecure-plain-http=yes" passes by here and is refused as
    // unknown by the lookup below, which skips rows without an arg.
    if (flag == "--insecure-plain-http" && !inlineValue) {
      s.insecurePlainHttp = true;
      continue;
    }
    if (flag == "--router-keep-serving" && !inlineValue) {
      s.routerKeepServing = true;
      continue;
    }
    // A new value flag needs both a row in the table and a branch below. With the row alone it
    // would reach the last else, be checked as a positive number and then be dropped.
    bool known = false;
    for (const FlagDoc& f : flagTable()) known = known || (!f.arg.empty() && flag == f.name);
    if (!known) return klumo::newError("unknown flag " + flag + " (see lumod --help)");
    if (!inlineValue) {
      if (i + 1 >= args.size()) return klumo::newError(flag + " needs a value");
      // The next argument is taken whatever it looks like, even if it starts with dashes.
      value = args[++i];
    }
    if (flag == "--listen") {
      s.listen = value;
    } else if (flag == "--state") {
      s.state = value;
    } else if (flag == "--user") {
      if (auto err = addUser(value, "--user", s.users)) return err;
      addUser(value, "--user", s.flagUsers);  // kept apart too, for a reload
    } else if (flag == "--users") {
      if (auto err = addUsersFile(value, s)) return err;
      s.usersFiles.push_back(value);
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
    } else if (flag == "--tls-cert") {
      s.tlsCert = value;
    } else if (flag == "--tls-key") {
      s.tlsKey = value;
    } else if (flag == "--host-name") {
      if (value.empty()) return klumo::newError("--host-name needs a name");
      s.hostNames.push_back(value);
    } else if (flag == "--metrics-listen") {
      s.metricsListen = value;
    } else if (flag == "--stop-grace-ms" || flag == "--drain-ms" ||
               flag == "--rollout-deadline-ms") {
      // Zero is allowed for these three. The nested conditional yields the field itself, not a
      // copy, so one assignment serves them all.
      auto n = number(flag, value);
      if (n.err) return n.err;
      (flag == "--stop-grace-ms" ? s.stopGraceMs
       : flag == "--drain-ms"    ? s.drainMs
                                 : s.rolloutDeadlineMs) = n.value;
    } else if (flag == "--router-listen") {
      s.routerListen = value;
    } else if (flag == "--router-domain") {
      s.routerDomain = value;
    } else if (flag == "--max-instances") {
      auto n = number(flag, value);
      if (n.err) return n.err;
      s.maxInstances = static_cast<uint64_t>(n.value);
    } else if (flag == "--log-max-size") {
      if (!isSizeText(value)) {
        return klumo::newError("--log-max-size is a size such as 10m (k, m or g), got " + value);
      }
      s.logMaxSize = value;
    } else {
      auto n = positive(flag, value);
      if (n.err) return n.err;
      if (flag == "--busy-pass-ms") s.busyPassMs = n.value;
      if (flag == "--idle-pass-ms") s.idlePassMs = n.value;
      if (flag == "--engine-timeout-ms") s.engineCallMs = n.value;
      if (flag == "--log-keep") s.logKeepLines = static_cast<uint64_t>(n.value);
      if (flag == "--log-rate") s.logRateBytes = static_cast<uint64_t>(n.value);
      if (flag == "--log-max-file") s.logMaxFiles = static_cast<uint64_t>(n.value);
    }
  }
  // Help returns ahead of the checks, so it needs no user. A bad flag beside it still wins, since
  // the loop has already returned that error.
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
    // An empty operatorKey means that no key was given, so a blank file has to fail here.
    if (s.operatorKey.empty()) return klumo::newError(operatorFile + " holds no key");
  }
  // Tests the trimmed token, so a blank token file is refused just like a missing flag.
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
  if (s.tlsCert.empty() != s.tlsKey.empty()) {
    return klumo::newError("--tls-cert and --tls-key go together");
  }
  // --engine comes first, then a non-empty DOCKER_HOST, then the local socket; under sim the field
  // stays as given.
  if (s.runtime != "sim" && s.engine.empty()) {
    const char* host = std::getenv("DOCKER_HOST");
    s.engine = host && *host ? host : "unix:///var/run/docker.sock";
  }
  if (s.state.empty()) s.state = defaultStateDir();
  return s;
}

}  // namespace lumod::state
