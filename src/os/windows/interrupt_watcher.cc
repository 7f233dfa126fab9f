#include "os/interrupt_watcher.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace klumo::os {

struct InterruptWatcher::Channel {
  HANDLE event = nullptr;  // set by the handler (and by the destructor)
  std::atomic<bool> stop{false};
};

namespace {

// The event of the live watcher, nullptr when none is live. The console
// calls the handler on a thread of its own.
std::atomic<HANDLE> gEvent{nullptr};

BOOL WINAPI onControl(DWORD) {
  HANDLE e = gEvent.load();
  if (e != nullptr) SetEvent(e);
  return TRUE;  // handled: the process is not ended
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(onControl, TRUE); });
}

}  // namespace

InterruptWatcher::InterruptWatcher(Ctx ctx) : ctx_(std::move(ctx)), channel_(new Channel) {
  channel_->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  installHandler();
  if (channel_->event == nullptr) return;
  gEvent.store(channel_->event);
  thread_ = std::thread([this] { watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  if (channel_->event == nullptr) return;
  gEvent.store(nullptr);
  channel_->stop.store(true);
  SetEvent(channel_->event);
  thread_.join();
  CloseHandle(channel_->event);
}

void InterruptWatcher::watch() {
  bool cancelled = false;
  while (WaitForSingleObject(channel_->event, INFINITE) == WAIT_OBJECT_0) {
    if (channel_->stop.load()) return;
    if (!cancelled) {
      cancelled = true;
      ctx_->cancel();
    }
  }
}

}  // namespace klumo::os
