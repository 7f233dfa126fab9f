// lumod: the local controller. Reads its settings, opens its state, serves
// the controller API on a loopback address until SIGINT or SIGTERM.
// `lumod backup` copies the state of a running lumod instead.
#include <csignal>
#include <iostream>
#include <thread>

#include "lumod/server/http_server.h"
#include "lumod/server/service.h"
#include "lumod/state/backup.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"

namespace {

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
  if (argc > 1 && std::string(argv[1]) == "backup") {
    return backup(std::vector<std::string>(argv + 2, argv + argc));
  }
  using lumod::server::HttpServer;
  using lumod::server::Incoming;
  using lumod::server::Service;
  using lumod::state::Settings;
  using lumod::state::Store;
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

  // Block the stop signals in every thread (the server's workers inherit the
  // mask) so that the main thread alone takes them, with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Store store;
  if (auto err = store.open(s.state)) {
    std::cerr << "lumod: " << err.text() << "\n";
    return 1;
  }
  auto service = Service::create(s, store);
  if (service.err) {
    std::cerr << "lumod: " << service.err.text() << "\n";
    return 1;
  }
  HttpServer server([&](const Incoming& in) { return service.value->handle(in); },
                    [](const std::string& line) { std::cerr << line << std::flush; });
  if (auto err = server.bind(s.listen)) {
    std::cerr << "lumod: " << err.text() << "\n";
    return 1;
  }
  std::string host = s.listen.substr(0, s.listen.rfind(':'));
  std::cout << "lumod: listening on http://" << host << ":" << server.port() << " with "
            << s.users.size() << (s.users.size() == 1 ? " user" : " users") << ", state in "
            << s.state << std::endl;

  std::thread serving([&] { server.serve(); });
  int sig = 0;
  sigwait(&stopSignals, &sig);
  std::cerr << "lumod: stopping on " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
  server.stop();
  serving.join();
  return 0;
}
