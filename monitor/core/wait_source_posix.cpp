#include <sys/poll.h>

#include <algorithm>
#include <climits>

#include "wait_source.h"

namespace wiremon {

void WaitForSource(WaitSource source, std::chrono::steady_clock::time_point deadline) {
  pollfd watched{static_cast<int>(source.native), POLLIN, 0};
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // An interruption returns early, as the caller allows.
  poll(&watched, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
}

}  // namespace wiremon
