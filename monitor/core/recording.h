#pragma once
// Recording without a window (`wiremon --no-window --log FILE`): ticks at an interval, each
// recorded as the window's ticks are, until a count of ticks, a duration or a request to stop
// ends the run.

#include <chrono>
#include <span>

#include "command_line.h"
#include "controller_reader.h"
#include "host_driver.h"
#include "reading_log.h"
#include "watch.h"

namespace wiremon {

// What a recording waits on: the time, requests to stop, and a board's arrival.
class RecordingWait {
 public:
  using Clock = std::chrono::steady_clock;
  virtual Clock::time_point Now() = 0;
  // Returns by `deadline` (Clock::time_point::max(): no deadline) at the latest, sooner once a
  // stop is requested; with `arrival`, also once that driver has events to take in (a board may
  // have arrived). May return early for no reason. False, at once, when it cannot watch
  // `arrival`.
  virtual bool WaitUntil(Clock::time_point deadline, HostDriver* arrival) = 0;
  // True once a stop has been requested.
  virtual bool StopRequested() = 0;

 protected:
  ~RecordingWait() = default;
};

// Runs the recording. A tick starts `request.interval` after the one before started, or when that
// one ends if later, and runs whole (all its reads; a stop request is taken after its line): the
// run ends before the tick that would exceed `request.count`, once `request.duration` has passed
// since the start, or on a stop request. While the driver knows that no board is attached, no
// tick runs until one arrives (where the wait cannot watch for it, ticks go on at the interval);
// the record then shows no board (also for a board that left during a tick). False when a line
// that was due could not be written. With a `watch` list, each tick reads and records its values
// in place of the fixed range.
bool RunRecording(ControllerReader& reader, ReadingLog& log, const RecordRequest& request,
                  RecordingWait& wait, std::span<const WatchedValue> watch = {});

}  // namespace wiremon
