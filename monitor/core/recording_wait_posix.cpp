#include <fcntl.h>
#include <sys/poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

#include "recording_wait.h"

namespace wiremon {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler: a request has come, and a byte in the pipe wakes a wait for it.
volatile std::sig_atomic_t stop_requested = 0;
int wake_write_fd = -1;

void OnStopSignal(int) {
  const int saved = errno;
  stop_requested = 1;
  [[maybe_unused]] const ssize_t written = write(wake_write_fd, "", 1);
  errno = saved;
}

}  // namespace

struct SystemRecordingWait::Handlers {
  std::array<int, 2> wake{-1, -1};  // a pipe, both ends non-blocking
  std::array<struct sigaction, kStopSignals.size()> before{};
};

SystemRecordingWait::SystemRecordingWait() : handlers_(std::make_unique<Handlers>()) {
  // Without the pipe a signal still stops the run; only a wait for it lasts to its deadline.
  if (pipe2(handlers_->wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) handlers_->wake = {-1, -1};
  stop_requested = 0;
  wake_write_fd = handlers_->wake[1];
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &action, &handlers_->before[i]);
  }
}

// Once a stop was asked for, a second stop signal is ignored rather than handed to the handler
// from before (by default, death): `timeout` and a terminal send one signal twice (to the process
// and to its group), and the program that already ends after a whole line must still end as it
// says.
SystemRecordingWait::~SystemRecordingWait() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], stop_requested != 0 ? &ignore : &handlers_->before[i], nullptr);
  }
  wake_write_fd = -1;
  for (const int fd : handlers_->wake) {
    if (fd >= 0) close(fd);
  }
}

bool SystemRecordingWait::StopRequested() { return stop_requested != 0; }

void SystemRecordingWait::WaitUntil(Clock::time_point deadline, std::optional<WaitSource> events) {
  std::vector<pollfd> watched = {{handlers_->wake[0], POLLIN, 0}};
  if (events) watched.push_back({static_cast<int>(events->native), POLLIN, 0});
  int timeout = -1;
  if (deadline != Clock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  }
  // An interruption returns early, as the caller allows.
  poll(watched.data(), watched.size(), timeout);
}

}  // namespace wiremon
