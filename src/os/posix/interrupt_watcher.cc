#include "os/interrupt_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace klumo::os {

namespace {

// The write end of the live watcher's pipe, -1 when none is live. The
// handler only writes one byte there: the only work that is safe inside a
// signal handler. The pipe holds far more than the two pending signals the
// watcher must not lose.
std::atomic<int> gSignalPipe{-1};

constexpr char kStop = 0;

extern "C" void onSignal(int sig) {
  int saved = errno;
  int fd = gSignalPipe.load();
  if (fd >= 0) {
    char c = static_cast<char>(sig);
    (void)!write(fd, &c, 1);
  }
  errno = saved;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  });
}

}  // namespace

struct InterruptWatcher::Channel {
  int pipe[2] = {-1, -1};
};

InterruptWatcher::InterruptWatcher(Ctx ctx) : ctx_(std::move(ctx)), channel_(new Channel) {
  int* pipe_ = channel_->pipe;
  if (pipe2(pipe_, O_CLOEXEC) != 0) {
    // Without a pipe the signals keep their default action: the command
    // can still be stopped, only without its clean-up.
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
  gSignalPipe.store(pipe_[1]);
  installHandlers();
  thread_ = std::thread([this] { watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  int* pipe_ = channel_->pipe;
  if (pipe_[1] < 0) return;
  gSignalPipe.store(-1);
  char c = kStop;
  while (write(pipe_[1], &c, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(pipe_[0]);
  close(pipe_[1]);
}

void InterruptWatcher::watch() {
  bool cancelled = false;
  while (true) {
    char c;
    ssize_t n = read(channel_->pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == kStop) return;
    if (!cancelled) {
      cancelled = true;
      ctx_->cancel();
    }
  }
}

}  // namespace klumo::os
