#include "lumod/runtime/haproxy_router.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "lumod/runtime/runtime_log.h"
#include "lumod/state/settings.h"
#include "os/files.h"
#include "text/render.h"
#include "text/visible_controls.h"

namespace lumod::runtime {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr int kSocketTimeoutSec = 5;
// A unix socket's path must fit in sockaddr_un.
constexpr size_t kMaxSocketPath = 100;
constexpr size_t kMaxAnswer = 8 << 20;

// A small file's text, empty when it cannot be read (a pid file or a log
// that is not there yet).
std::string readSmall(const std::string& path) {
  auto text = klumo::os::readFile(path);
  return text.err ? std::string() : std::move(text.value);
}

// `text` cut to 400 bytes, its control characters made visible: haproxy's
// words go on lumod's own log and into errors.
std::string visible(const std::string& text) {
  return klumo::text::visibleControls(std::string_view(text).substr(0, 400));
}

std::string trimmed(std::string_view s) { return std::string(klumo::text::trimSpace(s)); }

// The last line haproxy logged.
std::string lastLine(const std::string& path) {
  std::string text = trimmed(readSmall(path));
  auto nl = text.rfind('\n');
  return visible(nl == std::string::npos ? text : text.substr(nl + 1));
}

// Whether haproxy's answer to `line` says it was done: a change of state
// or of the map answers nothing, one of an address says what changed.
bool done(const std::string& line, const std::string& answer) {
  if (answer.empty()) return true;
  return line.find(" addr ") != std::string::npos &&
         (answer.rfind("IP changed from", 0) == 0 || answer.rfind("no need to change", 0) == 0 ||
          answer.rfind("port changed from", 0) == 0);
}

// A runtime command is made of lumod's checked names and addresses only;
// anything else (a ';' or a line break would start another command) is
// refused before it is sent.
bool isPlainCommand(const std::string& line) {
  for (char ch : line) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == ' ' || ch == '/' || ch == '.' || ch == '_' || ch == '-' || ch == ':';
    if (!ok) return false;
  }
  return !line.empty();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// The part of a configuration before its backends: the listen address and
// every setting, which only a reload changes.
std::string settingsOf(const std::string& config) {
  return config.substr(0, config.find("\nbackend "));
}

klumo::Error checkListen(const std::string& listen) {
  auto colon = listen.rfind(':');
  std::string port = colon == std::string::npos ? "" : listen.substr(colon + 1);
  std::string host = colon == std::string::npos ? "" : listen.substr(0, colon);
  bool hostOk = host.find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-[]") ==
                std::string::npos;
  if (!hostOk || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 ||
      std::stoi(port) > 65535) {
    return klumo::newError(
        "the router's listen address is HOST:PORT with a port from 1 to 65535, "
        "got " +
        listen);
  }
  return {};
}

}  // namespace

HaproxyRouter::HaproxyRouter(Options options) : options_(std::move(options)) {
  setup_.listen = options_.listen;
  setup_.socket = file("admin.sock");
  setup_.mapFile = file("hosts.map");
}

klumo::Result<std::unique_ptr<HaproxyRouter>> HaproxyRouter::start(const Options& options) {
  if (routeHost("a", "b", options.domain).empty()) {
    return klumo::newError("the router's domain \"" + options.domain +
                           "\" is not a DNS name of lower-case letters, digits, '-' and '.'");
  }
  if (auto err = checkListen(options.listen)) return err;
  if (!isPlainPath(options.dir)) {
    return klumo::newError("the router's folder " + visible(options.dir) +
                           " has characters haproxy's configuration cannot hold; choose a "
                           "--state of letters, digits, '/', '.', '_' and '-'");
  }
  // Whoever reaches the runtime socket in it controls the router.
  ::mkdir(options.dir.c_str(), 0700);
  ::chmod(options.dir.c_str(), 0700);
  std::unique_ptr<HaproxyRouter> r(new HaproxyRouter(options));
  if (r->setup_.socket.size() > kMaxSocketPath) {
    return klumo::newError("the router's socket path " + r->setup_.socket +
                           " is too long for a unix socket; choose a shorter --state");
  }
  pid_t master = r->masterOnFile();
  if (master > 0 && r->workerPid() > 0) {
    // The haproxy of an earlier lumod: it serves on with its routes until
    // the first pass gives the current ones.
    r->process_ = DetachedProcess::adopt(master);
    r->loaded_ = settingsOf(readSmall(r->file("haproxy.cfg")));
    logLine("router", "took up haproxy (pid " + std::to_string(master) + ") serving " +
                          r->urlOf("EVON.REGION." + options.domain));
    return r;
  }
  if (auto err = r->launch(planPool({}, {}, options.domain, r->setup_.mapFile).next)) return err;
  logLine("router", "started haproxy (pid " + std::to_string(r->pid()) + ") serving " +
                        r->urlOf("EVON.REGION." + options.domain));
  return r;
}

HaproxyRouter::~HaproxyRouter() {
  std::lock_guard<std::mutex> lock(mu_);
  if (options_.keepServing) return;
  // Graceful: the worker stops listening and lets the requests in flight
  // finish (hard-stop-after bounds that), then the master ends. Sent again
  // until it does: a master that has only just started its worker can
  // miss the first one.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (process_.running() && std::chrono::steady_clock::now() < until) {
    ::kill(process_.pid(), SIGUSR1);
    process_.awaitEnd(std::chrono::milliseconds(500), false);
  }
  process_.awaitEnd(std::chrono::seconds(0));
}

std::string HaproxyRouter::address(const std::string& evon, const std::string& region) const {
  std::string host = routeHost(evon, region, options_.domain);
  return host.empty() ? std::string() : urlOf(host);
}

std::string HaproxyRouter::urlOf(const std::string& host) const {
  std::string port = options_.listen.substr(options_.listen.rfind(':') + 1);
  return "http://" + host + (port == "80" ? "" : ":" + port);
}

klumo::Result<std::string> HaproxyRouter::command(const std::string& line) const {
  if (!isPlainCommand(line)) return klumo::newError("refused to send \"" + visible(line) + "\"");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return klumo::newError(std::string("socket: ") + std::strerror(errno));
  timeval tv{kSocketTimeoutSec, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, setup_.socket.c_str(), sizeof addr.sun_path - 1);
  std::string out;
  std::string why;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    why = "cannot reach haproxy on " + setup_.socket + ": " + std::strerror(errno);
  } else {
    std::string sent = line + "\n";
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) {
      why = std::string("cannot send to haproxy: ") + std::strerror(errno);
    }
    // Not interactive: haproxy answers the one command and closes.
    char buf[16384];
    while (why.empty()) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::string("no answer from haproxy: ") + std::strerror(errno);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      if (out.size() > kMaxAnswer) why = "haproxy's answer is too long";
    }
  }
  ::close(fd);
  if (!why.empty()) return klumo::newError(why);
  return out;
}

long HaproxyRouter::workerPid() const {
  auto info = command("show info");
  if (info.err || info.value.find("Name: HAProxy") == std::string::npos) return 0;
  auto at = info.value.find("\nPid: ");
  return at == std::string::npos ? 0 : std::atol(info.value.c_str() + at + 6);
}

pid_t HaproxyRouter::masterOnFile() const {
  pid_t pid = static_cast<pid_t>(std::atol(readSmall(file("haproxy.pid")).c_str()));
  if (pid <= 0) return -1;
  // The pid may have been handed to another process since.
  std::string args = readSmall("/proc/" + std::to_string(pid) + "/cmdline");
  return args.find(file("haproxy.cfg")) == std::string::npos ? -1 : pid;
}

klumo::Error HaproxyRouter::write(const Pool& pool) {
  if (!writeFile(setup_.mapFile, haproxyMap(pool)) ||
      !writeFile(file("haproxy.cfg"), haproxyConfig(setup_, pool))) {
    return klumo::newError("cannot write the router's files in " + options_.dir + ": " +
                           std::strerror(errno));
  }
  return {};
}

klumo::Error HaproxyRouter::launch(const Pool& pool) {
  ::unlink(setup_.socket.c_str());  // a haproxy that is gone left it
  if (auto err = write(pool)) return err;
  const char* path = std::getenv("PATH");
  auto p = DetachedProcess::spawn(
      {options_.program, "-f", file("haproxy.cfg"), "-p", file("haproxy.pid")},
      {"PATH=" + std::string(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin")},
      file("haproxy.log"));
  if (p.err) {
    return klumo::wrapf("cannot start the router (is haproxy installed? apt-get install haproxy): ",
                        p.err);
  }
  process_ = std::move(p.value);
  loaded_ = settingsOf(haproxyConfig(setup_, {}));
  auto until = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < until) {
    if (!process_.running()) {
      return klumo::newError("haproxy ended at start-up (" + process_.end() +
                             "): " + lastLine(file("haproxy.log")));
    }
    if (workerPid() > 0) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  process_.awaitEnd(std::chrono::seconds(0));
  return klumo::newError("haproxy did not answer on " + setup_.socket + " within 10 s");
}

klumo::Error HaproxyRouter::reload() {
  long before = workerPid();
  ::kill(process_.pid(), SIGUSR2);
  auto until = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < until && process_.running()) {
    long now = workerPid();
    if (now > 0 && now != before) {
      loaded_ = settingsOf(haproxyConfig(setup_, {}));
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return klumo::newError("haproxy did not take its larger configuration within 10 s: " +
                         lastLine(file("haproxy.log")));
}

klumo::Error HaproxyRouter::apply(const std::vector<Route>& routes) {
  std::lock_guard<std::mutex> lock(mu_);
  klumo::Result<std::string> map, servers;
  bool up = process_.running() && workerPid() > 0;
  if (up) {
    map = command("show map " + setup_.mapFile);
    servers = command("show servers state");
    up = !map.err && !servers.err;
  }
  if (!up) {
    logLine("router", "haproxy is gone (" +
                          (process_.pid() > 0 ? std::string("no answer") : process_.end()) +
                          "); starting it again");
    process_.awaitEnd(std::chrono::seconds(0));
    // A worker whose master was killed serves its old routes for a few
    // seconds more, on the same port as the new one: it stops listening now
    // and finishes what it has.
    if (long orphan = workerPid(); orphan > 0) {
      std::string args = readSmall("/proc/" + std::to_string(orphan) + "/cmdline");
      if (args.find(file("haproxy.cfg")) != std::string::npos) {
        ::kill(static_cast<pid_t>(orphan), SIGUSR1);
      }
    }
    return launch(planPool({}, routes, options_.domain, setup_.mapFile).next);
  }
  Plan plan = planPool(livePool(map.value, servers.value), routes, options_.domain, setup_.mapFile);
  // Written first: a haproxy that restarts from here on comes back with
  // these routes.
  if (auto err = write(plan.next)) return err;
  if (plan.grow) {
    logLine("router", "growing haproxy's pool to " + std::to_string(plan.next.backends.size()) +
                          " routes of " + std::to_string(plan.next.backends[0].slots.size()) +
                          " instances");
    return reload();
  }
  if (loaded_ != settingsOf(haproxyConfig(setup_, {}))) {
    // A haproxy taken up from a lumod that was told another listen
    // address (or wrote other settings) takes this one's.
    logLine("router", "reloading haproxy: its settings are not this lumod's (listen " +
                          options_.listen + ")");
    return reload();
  }
  for (const auto& line : plan.commands) {
    auto answer = command(line);
    if (answer.err) return answer.err;
    std::string said = trimmed(answer.value);
    if (!done(line, said)) {
      return klumo::newError("haproxy refused \"" + line + "\": " + visible(said));
    }
  }
  return {};
}

void HaproxyRouter::stopLeftOver(const std::string& dir) {
  if (!isPlainPath(dir)) return;
  Options o;
  o.dir = dir;
  HaproxyRouter r(o);
  pid_t master = r.masterOnFile();
  if (master <= 0 || r.workerPid() <= 0) return;
  logLine("router", "stopping haproxy (pid " + std::to_string(master) +
                        "), which an earlier lumod left serving: no router is asked for");
  r.process_ = DetachedProcess::adopt(master);
  // r's destructor stops it.
}

klumo::Result<std::unique_ptr<Router>> startRouter(const state::Settings& settings) {
  if (settings.routerListen.empty()) {
    HaproxyRouter::stopLeftOver(settings.state + "/router");
    return std::unique_ptr<Router>();
  }
  HaproxyRouter::Options o;
  o.listen = settings.routerListen;
  o.domain = settings.routerDomain;
  o.dir = settings.state + "/router";
  o.keepServing = settings.routerKeepServing;
  auto r = HaproxyRouter::start(o);
  if (r.err) return r.err;
  return std::unique_ptr<Router>(std::move(r.value));
}

}  // namespace lumod::runtime
