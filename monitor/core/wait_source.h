#pragma once
// What a caller waits on to learn, without asking, that a host driver has something to take in
// (HostDriver::HandleEvents): a started request has ended, or a board may have arrived. It is one
// thing of one kind for every driver and every caller; only the platform's own waits look inside.

#include <chrono>
#include <cstdint>

namespace wiremon {

struct WaitSource {
  // On POSIX a file descriptor, ready while poll() finds it readable; on Windows an event handle,
  // ready while it is set. The driver owns it.
  std::intptr_t native = 0;
  bool operator==(const WaitSource&) const = default;
};

// Returns once `source` is ready or `deadline` has come, at the latest; may return early.
void WaitForSource(WaitSource source, std::chrono::steady_clock::time_point deadline);

}  // namespace wiremon
