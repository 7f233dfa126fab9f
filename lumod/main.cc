// lumod: the controller. Reads its settings, opens its state, serves the
// controller API (over TLS when given a certificate) until SIGINT or
// SIGTERM; SIGHUP reads the users again. `lumod backup` copies the state of
// a running lumod instead.
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include "lumod/runtime/haproxy_router.h"
#include "lumod/server/http_server.h"
#include "lumod/server/metrics_page.h"
#include "lumod/server/own_hosts.h"
#include "lumod/server/routes.h"
#include "lumod/server/service.h"
#include "lumod/state/backup.h"
#include "lumod/state/metrics.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"

namespace {

using lumod::server::HttpServer;
using lumod::server::Service;
using lumod::state::Settings;

// The users file again; on a failure the users stay as they were.
void reloadUsers(const Settings& s, Service& service) {
  // Reading and replacing are two steps that can each fail. The service is touched only after the
  // file was read without an error, and `s` is const, so it keeps the values from the start.
  auto read = lumod::state::readUsersAgain(s);
  if (read.err) {
    std::cerr << "lumod: users not reloaded, the old ones stay: " << read.err.text() << "\n";
    return;
  }
  for (const auto& warning : read.value.warnings)
    std::cerr << "lumod: warning: " << warning << "\n";
  if (auto err = service.replaceUsers(read.value.users)) {
    std::cerr << "lumod: users not reloaded, the old ones stay: " << err.text() << "\n";
    return;
  }
  size_t n = read.value.users.size();
  std::cerr << "lumod: users reloaded: " << n << (n == 1 ? " user" : " users") << "\n";
}

// Cuts at the last colon, so an IPv6 address keeps its own: "[::1]:8443" gives "[::1]". Text
// without any colon comes back whole, since substr then gets npos as its length.
std::string hostOf(const std::string& listen) { return listen.substr(0, listen.rfind(':')); }

// The result is the exit status of the process: 2 for arguments that do not parse, 1 for a copy
// that failed, 0 for the help text or a finished backup.
int backup(const std::vector<std::string>& args) {
  auto parsed = lumod::state::parseBackupArgs(args);
  if (parsed.err) {
    std::cerr << "lumod: " << parsed.err.text() << "\n";
    return 2;
  }
  if (parsed.value.help) {
    std::cout << "Usage: " << lumod::state::backupUsageText();
    return 0;
  }
  if (auto err = lumod::state::backupState(parsed.value.state, parsed.value.file)) {
    std::cerr << "lumod: backup: " << err.text() << "\n";
    return 1;
  }
  std::cout << "lumod: backup of " << parsed.value.state << " written to " << parsed.value.file
            << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "backup" counts only as the first argument. The check on argc also keeps `argv + 2` from
  // passing the end of the array; a bare `lumod backup` hands over an empty list.
  if (argc > 1 && std::string(argv[1]) == "backup") {
    return backup(std::vector<std::string>(argv + 2, argv + argc));
  }
  auto settings = lumod::state::parseSettings(std::vector<std::string>(argv + 1, argv + argc));
  if (settings.err) {
    std::cerr << "lumod: " << settings.err.text() << "\n";
    return 2;
  }
  if (settings.value.help) {
    std::cout << lumod::state::usageText();
    return 0;
  }
  const Settings& s = settings.value;
  for (const auto& warning : s.warnings) std::cerr << "lumod: warning: " << warning << "\n";

  // Block the signals in every thread (the server's workers inherit the
  // mask) so that the main thread alone takes them, with sigwait.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // This has to come before anything below starts a thread: a thread created earlier would keep
  // the signals unblocked, and SIGTERM's default action there would end the process without the
  // orderly stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // With SIGPIPE ignored, a write to a connection the peer has closed fails with EPIPE instead of
  // killing the controller.
  std::signal(SIGPIPE, SIG_IGN);

  // Locals are destroyed in reverse order, so the store, declared before the service that is given
  // it, also outlives it.
  lumod::state::Store store;
  if (auto err = store.open(s.state)) {
    std::cerr << "lumod: " << err.text() << "\n";
    return 1;
  }
  // The stable address in front of the instances, when asked for; it
  // outlives the runtime that points it at them (declared before it).
  auto router = lumod::runtime::startRouter(s);
  if (router.err) {
    std::cerr << "lumod: " << router.err.text() << "\n";
    return 1;
  }
  // The service gets a plain pointer; `router` keeps the ownership and must stay in scope as long
  // as the service.
  auto service = Service::create(s, store, {}, router.value.get());
  if (service.err) {
    std::cerr << "lumod: " << service.err.text() << "\n";
    return 1;
  }
  auto& metrics = lumod::state::metrics();
  std::vector<std::string> routeNames;
  for (const auto& r : lumod::server::routes()) routeNames.push_back(r.name());
  metrics.nameRoutes(routeNames);
  metrics.countInstancesWith([&] { return service.value->instanceStates(); });

  HttpServer server([&](const lumod::server::Incoming& in) { return service.value->handle(in); },
                    [](const std::string& line) { std::cerr << line << std::flush; });
  server.countInto(metrics);
  if (!s.tlsCert.empty()) {
    if (auto err = server.useTls(s.tlsCert, s.tlsKey)) {
      std::cerr << "lumod: " << err.text() << "\n";
      return 1;
    }
  }
  // The TLS choice is made before this, and the checks below need the bound socket: they ask the
  // server, not the setting, for loopback, wildcard and port.
  if (auto err = server.bind(s.listen)) {
    std::cerr << "lumod: " << err.text() << "\n";
    return 1;
  }
  if (!server.loopback() && !server.tls() && !s.insecurePlainHttp) {
    std::cerr << "lumod: refusing to serve plain HTTP on " << s.listen
              << ": off loopback anyone on the path can read and replay signed requests; give "
                 "--tls-cert and --tls-key, or --insecure-plain-http to take that risk\n";
    return 1;
  }
  // Set before the serving thread starts, so that the first request already meets the host rule.
  service.value->answerOnlyFor(lumod::server::OwnHosts(
      {hostOf(s.listen), server.port(), server.tls(), server.loopback(), server.wildcard()},
      s.hostNames));

  // Stays empty when no metrics address is set; the later stop and thread start test it for that.
  std::optional<HttpServer> metricsServer;
  if (!s.metricsListen.empty()) {
    metricsServer.emplace(
        [&](const lumod::server::Incoming& in) { return lumod::server::metricsPage(in, metrics); },
        HttpServer::LogSink());
    if (auto err = metricsServer->bind(s.metricsListen)) {
      std::cerr << "lumod: metrics: " << err.text() << "\n";
      return 1;
    }
    if (!metricsServer->loopback()) {
      std::cerr << "lumod: warning: the metrics on " << s.metricsListen
                << " are served unsigned to anyone who can reach that address\n";
    }
    std::cout << "lumod: metrics on http://" << hostOf(s.metricsListen) << ":"
              << metricsServer->port() << "/metrics" << std::endl;
  }

  std::cout << "lumod: listening on " << (server.tls() ? "https://" : "http://") << hostOf(s.listen)
            << ":" << server.port() << " with " << s.users.size()
            << (s.users.size() == 1 ? " user" : " users") << ", state in " << s.state << std::endl;

  // The threads start after the last early return. Leaving main with a joinable std::thread would
  // call std::terminate.
  std::thread serving([&] { server.serve(); });
  std::thread servingMetrics;
  if (metricsServer) servingMetrics = std::thread([&] { metricsServer->serve(); });
  // Each SIGHUP reloads the users on this thread and waits again; SIGINT or SIGTERM ends the loop.
  int sig = 0;
  while (sigwait(&signals, &sig) == 0 && sig == SIGHUP) reloadUsers(s, *service.value);
  std::cerr << "lumod: stopping on " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
  // Stop comes before join, as join waits for serve() to return. Both joins come before main
  // returns, because the threads use its locals by reference.
  server.stop();
  if (metricsServer) metricsServer->stop();
  serving.join();
  if (servingMetrics.joinable()) servingMetrics.join();
  return 0;
}
