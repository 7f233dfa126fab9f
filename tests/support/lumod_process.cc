/*
 * Runs lumod as a child process for a test. start() prepares the folder and users file, launch()
 * spawns the program and learns its port from its stdout, and restart() is stop() followed by
 * launch() on that same port. pid_ ties these together: it is positive only while there is a child
 * that has not been waited for, and signal() and stop() do nothing otherwise.
 */
#include "support/lumod_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace klumo::testing {
namespace {

// Writes `text` to `path`, readable by the owner only: the users file holds
// secret keys.
void writePrivateFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  // write may take fewer bytes than asked, so each round continues after those already written.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Reads stdout until the "listening on http[s]://HOST:PORT" line, or gives up
// after a generous time (only a broken build takes that long); `scheme` gets
// http or https.
int awaitPort(int fd, std::string& seen, std::string& scheme) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // The short poll lets the deadline be checked about every 100 ms while lumod is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    // End of stream means no port line can follow, so a lumod that exits early fails at once
    // rather than after 20 seconds.
    if (n <= 0) return 0;
    seen.append(buf, static_cast<size_t>(n));
    auto at = seen.find("listening on http");
    auto eol = seen.find('\n', at);
    auto sep = seen.find("://", at);
    if (at != std::string::npos && eol != std::string::npos && sep < eol) {
      std::string addr = seen.substr(sep + 3, eol - sep - 3);
      scheme = seen.substr(at + 13, sep - at - 13);
      auto colon = addr.find(':');
      return std::atoi(addr.c_str() + colon + 1);
    }
  }
  return 0;
}

}  // namespace

std::string LumodProcess::lumodPath() { return std::string(KLUMO_BINARY_DIR) + "/bin/lumod"; }
std::string LumodProcess::klumoctlPath() { return std::string(KLUMO_BINARY_DIR) + "/bin/klumoctl"; }

// Returns an object even when the launch fails; the caller finds out through ok() and failure().
// Port 0 lets the system choose a free one.
LumodProcess LumodProcess::start(LumodOptions options) {
  LumodProcess p;
  p.options_ = std::move(options);
  p.dir_ = std::make_unique<TempDir>();
  p.stateDir_ = p.dir_->path() + "/state";
  p.logPath_ = p.dir_->path() + "/lumod.log";
  p.usersPath_ = p.dir_->path() + "/users";
  std::string users;
  for (const auto& [ak, sk] : p.options_.users) users += ak + ":" + sk + "\n";
  writePrivateFile(p.usersPath_, users);
  p.launch("127.0.0.1:0");
  return p;
}

bool LumodProcess::launch(const std::string& listen) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    failure_ = "pipe failed";
    return false;
  }
  // Appending keeps the log of the earlier process across restart().
  int logFd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, logFd, 2);
  std::vector<std::string> args = {lumodPath(), "--listen",    listen,
                                   "--state",   stateDir_,     "--users",
                                   usersPath_,  "--settle-ms", std::to_string(options_.settleMs)};
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // list has to end with a null pointer.
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cargs[0], &fa, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end, or awaitPort would never see end of stream when the child
  // exits.
  close(out[1]);
  close(logFd);
  if (rc != 0) {
    close(out[0]);
    failure_ = "cannot start " + args[0];
    return false;
  }
  pid_ = pid;
  std::string seen;
  port_ = awaitPort(out[0], seen, scheme_);
  startOutput_ = seen;
  close(out[0]);  // lumod writes nothing more on stdout
  if (port_ == 0) {
    // Stopping first resets pid_, so ok() turns false, and lets the log be read after the process
    // has ended.
    stop();
    failure_ = "lumod did not start: " + seen + log();
    return false;
  }
  return true;
}

std::string LumodProcess::log() const {
  std::ifstream in(logPath_);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void LumodProcess::signal(int sig) const {
  // The check matters: kill with pid -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, sig);
}

int LumodProcess::stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a second stop(), such as the destructor's, return -1 without signalling. A child killed
  // by SIGKILL gives 128 + 9 = 137.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool LumodProcess::restart() {
  stop();
  return launch("127.0.0.1:" + std::to_string(port_));
}

LumodProcess::LumodProcess(LumodProcess&& o) noexcept
    : options_(std::move(o.options_)),
      dir_(std::move(o.dir_)),
      stateDir_(std::move(o.stateDir_)),
      logPath_(std::move(o.logPath_)),
      usersPath_(std::move(o.usersPath_)),
      failure_(std::move(o.failure_)),
      startOutput_(std::move(o.startOutput_)),
      scheme_(std::move(o.scheme_)),
      pid_(o.pid_),
      port_(o.port_) {
  // The moved-from object's destructor must not stop the process that now belongs to this one.
  o.pid_ = -1;
}

// A lumod killed without a chance to stop its router (kill -9, a case that
// failed before starting it again) leaves haproxy serving: the master named
// in its state's pid file, when that process runs on this state.
void LumodProcess::stopLeftRouter() const {
  if (stateDir_.empty()) return;
  std::ifstream pidFile(stateDir_ + "/router/haproxy.pid");
  pid_t pid = 0;
  if (!(pidFile >> pid) || pid <= 0) return;
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  // The pid may have been reused by an unrelated process, so its command line must name this
  // state's router folder.
  if (args.find(stateDir_ + "/router/") == std::string::npos) return;
  kill(pid, SIGTERM);
  // Signal 0 only tests that the process exists; it gets up to 250 × 20 ms = 5 s to end before
  // SIGKILL.
  for (int i = 0; i < 250 && kill(pid, 0) == 0; ++i) usleep(20000);
  kill(pid, SIGKILL);
}

LumodProcess::~LumodProcess() {
  // Both calls run before the members are destroyed, so the pid file's folder still exists.
  stop();
  stopLeftRouter();
}

}  // namespace klumo::testing
