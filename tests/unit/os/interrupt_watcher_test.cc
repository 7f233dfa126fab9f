#include "os/interrupt_watcher.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace klumo::os {
namespace {

bool waitDone(const Ctx& ctx) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ctx->done() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ctx->done();
}

TEST(InterruptWatcher, FirstSignalCancelsLaterOnesAreSwallowed) {
  auto ctx = Context::WithCancel(Context::Background());
  auto child = Context::WithTimeout(ctx, std::chrono::hours(1));
  {
    InterruptWatcher watcher(ctx);
    EXPECT_FALSE(ctx->done());
    raise(SIGINT);
    ASSERT_TRUE(waitDone(child));
    EXPECT_EQ(child->err().text(), "context canceled");
    // Neither of these ends the test process.
    raise(SIGTERM);
    raise(SIGINT);
  }
  // Nor after the watcher is gone: the handling is never switched back.
  raise(SIGTERM);

  // A later command gets a watcher of its own; termination cancels too.
  auto next = Context::WithCancel(Context::Background());
  InterruptWatcher watcher(next);
  raise(SIGTERM);
  ASSERT_TRUE(waitDone(next));
  EXPECT_EQ(next->err().text(), "context canceled");
}

}  // namespace
}  // namespace klumo::os
