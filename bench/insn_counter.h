// Counts the user-space instructions the calling thread retires, through the
// kernel's performance counters. Unlike time it hardly moves with the load of
// the machine, so two sides of a comparison can be told apart in one run even
// when their times are noisy. Where the counters are not available (a
// container without access, say) the count stays absent.
#pragma once

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

class InsnCounter {
 public:
  InsnCounter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // This thread only: a server thread in the same process is not counted.
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    if (fd_ >= 0) {
      ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
      ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
  }
  ~InsnCounter() {
    if (fd_ >= 0) close(fd_);
  }
  InsnCounter(const InsnCounter&) = delete;
  InsnCounter& operator=(const InsnCounter&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The instructions counted since the counter was made (0 without one).
  uint64_t now() const {
    uint64_t n = 0;
    if (fd_ < 0 || read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 0;
    return n;
  }
  // Adds the "insn" counter (instructions per iteration) to `state`.
  void report(benchmark::State& state) const {
    if (!ok()) return;
    state.counters["insn"] =
        benchmark::Counter(static_cast<double>(now()), benchmark::Counter::kAvgIterations);
  }

 private:
  int fd_ = -1;
};
