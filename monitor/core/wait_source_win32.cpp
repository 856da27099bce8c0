/*
 * Waits on a Windows handle until it is set or the deadline comes.
 */
#include <windows.h>

#include <algorithm>

#include "wait_source.h"

namespace wiremon {

void WaitForSource(WaitSource source, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // INFINITE would mean no timeout, so the longest wait stays one below it; a past deadline gives
  // 0.
  WaitForSingleObject(reinterpret_cast<HANDLE>(source.native),
                      static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1)));
}

}  // namespace wiremon
