/*
 * Runs caddy as a separate process and steers it over HTTP on a unix socket in the router's
 * folder. startRouter either stops a caddy left serving or calls start, which checks the options
 * and then adopts a caddy that answers or launches one without routes. apply turns the routes into
 * one complete configuration, starts caddy again when it is gone, and posts the result through
 * load. loaded_ remembers the configuration caddy last took, so that an unchanged one need not be
 * sent. apply and the destructor hold mu_; launch, load and call take no lock themselves.
 */
#include "lumod/runtime/caddy_router.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/context.h"
#include "http/client.h"
#include "lumod/state/settings.h"

namespace lumod::runtime {
namespace {

constexpr auto kAdminTimeout = std::chrono::seconds(10);
constexpr auto kStartTimeout = std::chrono::seconds(10);
// A unix socket's path must fit in sockaddr_un.
constexpr size_t kMaxSocketPath = 100;

// A file that is missing or unreadable gives an empty string, which the callers turn into pid 0 or
// an empty log excerpt.
std::string readSmall(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The last line caddy logged, its control characters made visible: it
// goes on lumod's own log.
std::string lastLine(const std::string& path) {
  std::string text = readSmall(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::string out;
  // Only the first 400 bytes are kept. An ESC byte, 0x1b, comes out as the four characters \x1b,
  // while bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
  for (unsigned char ch : line.substr(0, 400)) {
    if (ch < 0x20 || ch == 0x7f) {
      out += "\\x";
      out += "0123456789abcdef"[ch >> 4];
      out += "0123456789abcdef"[ch & 15];
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

// Caddy's environment: only PATH from lumod's, its home and XDG folders
// in the router's folder so that it writes nothing anywhere else, and no
// proxy variables (caddy would send the requests for instances through
// them).
std::vector<std::string> caddyEnv(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return {"PATH=" + std::string(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin"),
          "HOME=" + dir, "XDG_DATA_HOME=" + dir + "/data", "XDG_CONFIG_HOME=" + dir + "/config"};
}

// The line is put together first and written in one piece, so that output from other threads is
// less likely to land inside it.
void logLine(const std::string& text) { std::cerr << ("lumod: router: " + text + "\n"); }

}  // namespace

CaddyRouter::CaddyRouter(Options options) : options_(std::move(options)) {
  setup_.listen = options_.listen;
  setup_.adminSocket = file("admin.sock");
  setup_.dataDir = file("data");
  setup_.domain = options_.domain;
  klumo::http::CurlOptions o;
  o.unixSocket = setup_.adminSocket;
  o.connectTimeout = std::chrono::seconds(2);
  // The transport is built once with the socket's path, so setup_ must be filled in before this;
  // every admin call then goes through it.
  admin_ = klumo::http::NewCurlTransport(o);
}

klumo::Result<std::unique_ptr<CaddyRouter>> CaddyRouter::start(const Options& options) {
  // Tries the domain with a short evon and region: routeHost answers with an empty string when it
  // cannot form a host, so an unusable domain stops the start instead of surfacing later with the
  // routes.
  if (routeHost("a", "b", options.domain).empty()) {
    return klumo::newError("the router's domain \"" + options.domain +
                           "\" is not a DNS name of lower-case letters, digits, '-' and '.'");
  }
  auto colon = options.listen.rfind(':');
  std::string port = colon == std::string::npos ? "" : options.listen.substr(colon + 1);
  // The digit check runs before std::stoi, which throws on text without digits, and the limit of
  // five digits keeps it from overflowing: 99999 still converts and is then refused as above
  // 65535.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 ||
      std::stoi(port) > 65535) {
    return klumo::newError(
        "the router's listen address is HOST:PORT with a port from 1 to 65535, "
        "got " +
        options.listen);
  }
  // Whoever reaches the admin socket in it controls the router.
  ::mkdir(options.dir.c_str(), 0700);
  ::chmod(options.dir.c_str(), 0700);
  // From here on an early return destroys r, and its destructor posts /stop and waits for the
  // process, if one is known.
  std::unique_ptr<CaddyRouter> r(new CaddyRouter(options));
  if (r->setup_.adminSocket.size() > kMaxSocketPath) {
    return klumo::newError("the router's admin socket path " + r->setup_.adminSocket +
                           " is too long for a unix socket; choose a shorter --state");
  }
  if (r->answers()) {
    // The caddy of an earlier lumod: it serves on with its routes until
    // the first pass gives the current ones.
    pid_t pid = static_cast<pid_t>(std::atol(readSmall(r->file("caddy.pid")).c_str()));
    // An adopted process is no child of this lumod, so its end is found by probing the pid, not
    // with waitpid. loaded_ stays empty here, which makes the first apply send its configuration.
    r->process_ = DetachedProcess::adopt(pid);
    logLine("took up caddy (pid " + std::to_string(pid) + ") serving " +
            r->urlOf("EVON.REGION." + options.domain));
    return r;
  }
  if (auto err = r->launch()) return err;
  logLine("started caddy (pid " + std::to_string(r->pid()) + ") serving " +
          r->urlOf("EVON.REGION." + options.domain));
  return r;
}

CaddyRouter::~CaddyRouter() {
  // Waits for an apply in progress, which could otherwise launch caddy again after the stop.
  std::lock_guard<std::mutex> lock(mu_);
  // Graceful: caddy lets the requests in flight finish.
  call("POST", "/stop", "");
  // After 10 s awaitEnd kills the process; with no known pid it returns at once.
  process_.awaitEnd(std::chrono::seconds(10));
}

std::string CaddyRouter::address(const std::string& evon, const std::string& region) const {
  std::string host = routeHost(evon, region, options_.domain);
  return host.empty() ? std::string() : urlOf(host);
}

std::string CaddyRouter::urlOf(const std::string& host) const {
  std::string port = options_.listen.substr(options_.listen.rfind(':') + 1);
  return "http://" + host + (port == "80" ? "" : ":" + port);
}

klumo::Result<int> CaddyRouter::call(const std::string& method, const std::string& path,
                                     const std::string& body, std::string* answer) {
  auto req = klumo::http::NewRequestWithBytes(
      method, std::string("http://") + kCaddyAdminHost + path, body);
  if (req.err) return req.err;
  if (!body.empty()) req.value->header.Set("Content-Type", "application/json");
  // Bounds the whole call, so a caddy that accepts the connection but never answers holds the
  // caller, and mu_ with it, for about 10 s at most.
  auto ctx = klumo::Context::WithTimeout(klumo::Context::Background(), kAdminTimeout);
  klumo::http::Client client(admin_);
  auto resp = client.Do(ctx, std::move(req.value));
  if (resp.err) return resp.err;
  auto text = klumo::http::readAll(*resp.value->body, resp.value->contentLength, 1 << 20);
  resp.value->body->Close();
  if (answer != nullptr) *answer = text.value;
  // A refusal by caddy is a value here, not an error: callers must compare the status themselves.
  return resp.value->statusCode;
}

bool CaddyRouter::answers() {
  auto r = call("GET", "/config/admin/listen", "");
  return !r.err && r.value == 200;
}

klumo::Error CaddyRouter::launch() {
  ::unlink(setup_.adminSocket.c_str());  // a caddy that is gone left it
  std::string config = caddyConfig(setup_, {});
  {
    // The block closes the stream, and so flushes it, before caddy is started and reads the file.
    std::ofstream out(file("caddy.json"), std::ios::trunc);
    out << config;
    if (!out) return klumo::newError("cannot write " + file("caddy.json"));
  }
  // The pid file written here is what start and stopLeftOver read in a later lumod to find this
  // process again.
  auto p = DetachedProcess::spawn(
      {options_.program, "run", "--config", file("caddy.json"), "--pidfile", file("caddy.pid")},
      caddyEnv(options_.dir), file("caddy.log"));
  if (p.err) {
    return klumo::wrapf("cannot start the router (is caddy installed? apt-get install caddy): ",
                        p.err);
  }
  process_ = std::move(p.value);
  auto until = std::chrono::steady_clock::now() + kStartTimeout;
  // Polls every 50 ms. The process is checked before the socket, so a caddy that fails on its
  // configuration is reported at once with its last log line instead of after the full timeout.
  while (std::chrono::steady_clock::now() < until) {
    if (!process_.running()) {
      return klumo::newError("caddy ended at start-up (" + process_.end() +
                             "): " + lastLine(file("caddy.log")));
    }
    if (answers()) {
      // Caddy now serves the configuration without routes, so an apply with no routes finds
      // nothing to change.
      loaded_ = config;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A grace of zero means an immediate kill: a caddy that never answered could not be told to stop
  // over its socket either.
  process_.awaitEnd(std::chrono::seconds(0));
  return klumo::newError("caddy did not answer on " + setup_.adminSocket + " within 10 s");
}

klumo::Error CaddyRouter::load(const std::string& config) {
  std::string answer;
  auto status = call("POST", "/load", config, &answer);
  if (status.err) return klumo::wrapf("cannot reach caddy's admin API: ", status.err);
  if (status.value != 200) {
    return klumo::newError("caddy refused the routes (" + std::to_string(status.value) +
                           "): " + answer.substr(0, 400));
  }
  // Set only after caddy accepted it. A refused configuration therefore still differs from loaded_
  // and is sent again at the next apply.
  loaded_ = config;
  return {};
}

klumo::Error CaddyRouter::apply(const std::vector<Route>& routes) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string config = caddyConfig(setup_, routes);
  bool running = process_.pid() <= 0 || process_.running();
  if (config == loaded_ && running) return {};
  if (!running || !answers()) {
    logLine("caddy is gone (" + (running ? std::string("no answer") : process_.end()) +
            "); starting it again");
    if (auto err = launch()) return err;
  }
  // Needed after a launch too, since that brings caddy up without any routes.
  return load(config);
}

void CaddyRouter::stopLeftOver(const std::string& dir) {
  Options o;
  o.dir = dir;
  // Built directly, not through start, which would refuse the empty listen address and could
  // launch a new caddy.
  CaddyRouter r(o);
  if (::access(r.setup_.adminSocket.c_str(), F_OK) != 0 || !r.answers()) return;
  pid_t pid = static_cast<pid_t>(std::atol(readSmall(r.file("caddy.pid")).c_str()));
  logLine("stopping caddy (pid " + std::to_string(pid) +
          "), which an earlier lumod left serving: no router is asked for");
  // Gives the destructor a pid to wait for, and to kill if the stop takes too long.
  r.process_ = DetachedProcess::adopt(pid);
  // r's destructor stops it.
}

klumo::Result<std::unique_ptr<Router>> startRouter(const state::Settings& settings) {
  if (settings.routerListen.empty()) {
    CaddyRouter::stopLeftOver(settings.state + "/router");
    return std::unique_ptr<Router>();
  }
  CaddyRouter::Options o;
  o.listen = settings.routerListen;
  o.domain = settings.routerDomain;
  // Must be the same folder as the one given to stopLeftOver above, or a caddy left serving would
  // not be found once the router is turned off.
  o.dir = settings.state + "/router";
  auto r = CaddyRouter::start(o);
  if (r.err) return r.err;
  return std::unique_ptr<Router>(std::move(r.value));
}

}  // namespace lumod::runtime
