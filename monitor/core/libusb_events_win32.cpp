#include <windows.h>

#include <atomic>
#include <thread>

#include "libusb_events.h"
#include "libusb_host_driver.h"

namespace wiremon {

struct LibusbEvents::Platform {
  // Manual-reset: set as a transfer ends, reset as Handle takes that in.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Auto-reset: wakes the thread for a transfer submitted, or to end.
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Transfers submitted and not ended. A transfer's end may come before Submitted counts it (the
  // thread, still in a round, handles it at once): then the count goes below zero for a moment.
  std::atomic<int> in_flight = 0;
  std::atomic<bool> stop = false;
  std::thread thread;

  ~Platform() {
    if (ready != nullptr) CloseHandle(ready);
    if (wake != nullptr) CloseHandle(wake);
  }
};

namespace {

// How long one round of the thread's handling waits at most: libusb shortens it to a transfer's
// timeout, and a transfer ends at its timeout at the latest.
constexpr timeval kHandlingRound{.tv_sec = 0, .tv_usec = kRequestTimeoutMs * 1000};

}  // namespace

LibusbEvents::LibusbEvents(const LibusbCalls& calls, libusb_context* context)
    : calls_(calls), context_(context), platform_(std::make_unique<Platform>()) {
  if (platform_->ready == nullptr || platform_->wake == nullptr) {
    platform_.reset();
    return;
  }
  platform_->thread = std::thread([this, &platform = *platform_] {
    for (;;) {
      WaitForSingleObject(platform.wake, INFINITE);
      if (platform.stop) return;
      while (platform.in_flight > 0) {
        timeval round = kHandlingRound;
        calls_.handle_events_timeout_completed(context_, &round, nullptr);
      }
    }
  });
}

LibusbEvents::~LibusbEvents() {
  if (platform_ == nullptr) return;
  platform_->stop = true;
  SetEvent(platform_->wake);
  platform_->thread.join();
}

std::optional<WaitSource> LibusbEvents::Source() const {
  if (platform_ == nullptr) return std::nullopt;
  return WaitSource{reinterpret_cast<std::intptr_t>(platform_->ready)};
}

void LibusbEvents::Submitted() {
  if (platform_ == nullptr) return;
  ++platform_->in_flight;
  SetEvent(platform_->wake);
}

void LibusbEvents::Ended() {
  if (platform_ == nullptr) return;
  --platform_->in_flight;
  SetEvent(platform_->ready);
}

// The thread handles the events: waits for a transfer's end at most `timeout`. Whatever ended
// before the reset has changed the driver's state already, and an end after it sets the event
// again. Without the thread, the caller's thread handles them.
void LibusbEvents::Handle(timeval timeout) {
  if (platform_ == nullptr) {
    calls_.handle_events_timeout_completed(context_, &timeout, nullptr);
    return;
  }
  const auto milliseconds = static_cast<DWORD>(timeout.tv_sec * 1000 + timeout.tv_usec / 1000);
  if (milliseconds > 0) WaitForSingleObject(platform_->ready, milliseconds);
  ResetEvent(platform_->ready);
}

}  // namespace wiremon
