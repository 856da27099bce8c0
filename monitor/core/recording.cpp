#include "recording.h"

#include <algorithm>
#include <cstdint>

#include "poll.h"
#include "watch_read.h"

namespace wiremon {

bool RunRecording(ControllerReader& reader, ReadingLog& log, const RecordRequest& request,
                  RecordingWait& wait, std::span<const WatchedValue> watch) {
  using Clock = RecordingWait::Clock;
  const Clock::time_point start = wait.Now();
  const Clock::time_point end =
      request.duration ? start + *request.duration : Clock::time_point::max();
  // Whether the run goes on at all; waits for nothing.
  const auto going_on = [&] { return !wait.StopRequested() && wait.Now() < end; };
  HostDriver& driver = reader.Driver();
  NoView view;
  bool whole = true;
  Clock::time_point next = start;
  for (std::uint64_t ticks = 0; !request.count || ticks < *request.count; ++ticks) {
    while (going_on() && wait.Now() < next) wait.WaitUntil(std::min(next, end), nullptr);
    if (!going_on()) break;
    next = wait.Now() + request.interval;
    whole =
        (watch.empty() ? log.Record(Poll(reader, view, "."))
                       : log.RecordWatch(watch, ReadWatch(driver, reader.DevicePath(), watch))) &&
        whole;
    if (!driver.KnowsNoDevice()) continue;
    whole = (watch.empty() ? log.RecordNoBoard()
                           : log.RecordWatch(watch, WatchReadings(watch.size()))) &&
            whole;
    while (going_on() && driver.KnowsNoDevice() && wait.WaitUntil(end, &driver)) {
      driver.HandleEvents();
    }
  }
  return whole;
}

}  // namespace wiremon
