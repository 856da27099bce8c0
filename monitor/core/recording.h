#pragma once
// Recording without a window (`wiremon --no-window --log FILE`): ticks at an interval, each
// recorded as the window's ticks are, until a count of ticks, a duration or a request to stop
// ends the run.

#include <chrono>
#include <optional>
#include <span>

#include "command_line.h"
#include "controller_reader.h"
#include "host_driver.h"
#include "reading_log.h"
#include "tick_scheduler.h"
#include "wait_source.h"
#include "watch.h"

namespace wiremon {

// What a recording waits on: the time, requests to stop, and the driver's events.
class RecordingWait {
 public:
  using Clock = std::chrono::steady_clock;
  // Returns by `deadline` (Clock::time_point::max(): no deadline) at the latest, sooner once a
  // stop is requested or `events` (where given) is ready. May return early for no reason.
  virtual void WaitUntil(Clock::time_point deadline, std::optional<WaitSource> events) = 0;
  // True once a stop has been requested.
  virtual bool StopRequested() = 0;

 protected:
  ~RecordingWait() = default;
};

// Runs the recording on TickScheduler's schedule, each tick recorded as the window's are, from a
// first tick at the start: ticks `request.interval` apart, each run whole (all its reads; a stop
// request is taken after its line). The run ends before the tick that would exceed
// `request.count`, once `request.duration` has passed since the start, or on a stop request.
// While the ticks are stopped (no board attached) it waits for the driver's events (where the
// driver has none, ticks go on at the interval). False when a line that was due could not be
// written. With a `watch` list, each tick reads and records its values in place of the fixed
// range. `steady_clock` is the clock of the schedule and of the duration.
bool RunRecording(ControllerReader& reader, ReadingLog& log, const RecordRequest& request,
                  RecordingWait& wait, std::span<const WatchedValue> watch = {},
                  TickScheduler::SteadyClock steady_clock = &std::chrono::steady_clock::now);

}  // namespace wiremon
