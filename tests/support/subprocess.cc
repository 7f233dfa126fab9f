/*
 * Starts programs with fork and execve, collects what they write and turns the way they ended into
 * one status number. Subprocess reads through two pipes: waitForOutput and wait both drive pump,
 * which appends to the shared result_ until both streams are closed, and only then does wait reap
 * the child. runOnTerminals has a loop of its own over two pseudo-terminals, where the exit of the
 * child, not the end of the streams, ends the reading.
 */
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace klumo::testing {

namespace {

// argv and the environment as execve takes them, valid while this lives.
struct ExecArgs {
  // The pointers are taken only after both text vectors have stopped growing, since growth would
  // move the strings and leave the pointers dangling. An entry A with value 1 becomes "A=1", and
  // each pointer list ends with the null that execve looks for.
  ExecArgs(std::vector<std::string> args, const std::map<std::string, std::string>& env)
      : argvText(std::move(args)) {
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> argvText, envText;
  std::vector<char*> argv, envp;
};

// Reads until nothing is left. The descriptor must be non-blocking, or the read after the last
// byte would wait for more.
void readAvailable(int fd, std::string& into) {
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<size_t>(n));
}

}  // namespace

Subprocess::Subprocess(std::vector<std::string> argv, std::map<std::string, std::string> env) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the new program. The copies dup2 makes on 1 and 2 do
  // not inherit the flag, so they stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Built before the fork, so the child has no memory to allocate between fork and execve.
  ExecArgs exec(std::move(argv), env);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Signals the test runner ignores or blocks must reach the child as usual.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test runner; 127 is also what shells report for a command not found.
    _exit(127);
  }
  // While the parent held a write end, its own reads would never see the end of the stream.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

Subprocess::~Subprocess() {
  // A child nobody waited for is killed and reaped here, so it does not outlive the test.
  if (!waited_) {
    kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
}

void Subprocess::signal(int sig) const { kill(pid_, sig); }

bool Subprocess::pump(int ms) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (n == 0) return false;
  // A timeout counts as still open, so callers go on and check their own deadline.
  if (poll(fds, n, ms) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    char buf[8192];
    ssize_t k = read(fds[i].fd, buf, sizeof buf);
    bool isOut = fds[i].fd == outFd_;
    // End of stream or a read error retires this descriptor; -1 leaves it out of the next poll.
    if (k <= 0) {
      close(fds[i].fd);
      (isOut ? outFd_ : errFd_) = -1;
    } else {
      (isOut ? result_.out : result_.err).append(buf, static_cast<size_t>(k));
    }
  }
  return true;
}

bool Subprocess::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (result_.out.find(text) == std::string::npos) {
    // Short turns of 20 ms keep the deadline check frequent. Text that pump captured earlier is
    // found without waiting.
    if (std::chrono::steady_clock::now() >= until || !pump(20)) break;
  }
  return result_.out.find(text) != std::string::npos;
}

ProcessResult Subprocess::wait(std::chrono::milliseconds limit) {
  if (waited_) return result_;
  auto until = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  // Both streams are emptied before waitpid, because a child blocked on a full pipe would never
  // exit. After the limit the kill is sent once, and reading goes on to collect what is left.
  while (pump(50)) {
    if (!killed && std::chrono::steady_clock::now() >= until) {
      kill(pid_, SIGKILL);
      killed = true;
    }
  }
  int st = 0;
  waitpid(pid_, &st, 0);
  waited_ = true;
  // Exit status 3 stays 3; death by SIGKILL, signal 9, gives 137.
  result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result_;
}

ProcessResult runProcess(std::vector<std::string> argv, std::map<std::string, std::string> env,
                         std::chrono::milliseconds limit) {
  Subprocess p(std::move(argv), std::move(env));
  return p.wait(limit);
}

ProcessResult runOnTerminals(std::vector<std::string> argv,
                             const std::map<std::string, std::string>& env,
                             std::chrono::milliseconds limit) {
  // Raw mode: what the program wrote arrives unchanged (no CR added to LF).
  struct termios raw {};
  cfmakeraw(&raw);
  int outMaster, outSlave, errMaster, errSlave;
  if (openpty(&outMaster, &outSlave, nullptr, &raw, nullptr) != 0)
    throw std::runtime_error("openpty");
  if (openpty(&errMaster, &errSlave, nullptr, &raw, nullptr) != 0)
    throw std::runtime_error("openpty");
  ExecArgs exec(std::move(argv), env);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outSlave, 1);
    dup2(errSlave, 2);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  // The slaves stay open here, so that what the program wrote can still be
  // read once it has ended.
  fcntl(outMaster, F_SETFL, O_NONBLOCK);
  fcntl(errMaster, F_SETFL, O_NONBLOCK);
  ProcessResult result;
  auto until = std::chrono::steady_clock::now() + limit;
  int st = 0;
  // Polls for the exit without blocking and reads in between, so that a full terminal buffer
  // cannot hold the program up.
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) kill(pid, SIGKILL);
    pollfd fds[2] = {{outMaster, POLLIN, 0}, {errMaster, POLLIN, 0}};
    poll(fds, 2, 50);
    readAvailable(outMaster, result.out);
    readAvailable(errMaster, result.err);
  }
  // Fetches what was written between the last read and the exit.
  readAvailable(outMaster, result.out);
  readAvailable(errMaster, result.err);
  for (int fd : {outMaster, outSlave, errMaster, errSlave}) close(fd);
  result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result;
}

}  // namespace klumo::testing
