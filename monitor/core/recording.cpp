/*
 * Drives a TickScheduler from one blocking loop. Each pass sleeps until the scheduler's next wake,
 * the end of the run, a stop request or a driver event, then handles the driver's events before
 * the scheduler goes on.
 */
#include "recording.h"

#include <algorithm>

#include "poll.h"

namespace wiremon {
namespace {

std::string Point() { return "."; }

}  // namespace

bool RunRecording(ControllerReader& reader, ReadingLog& log, const RecordRequest& request,
                  RecordingWait& wait, std::span<const WatchedValue> watch,
                  TickScheduler::SteadyClock steady_clock) {
  using Clock = RecordingWait::Clock;
  const Clock::time_point end =
      request.duration ? steady_clock() + *request.duration : Clock::time_point::max();
  const auto may_start = [&](std::uint64_t ticks) {
    // With a count of 3, the values 0, 1 and 2 pass and 3 does not.
    return (!request.count || ticks < *request.count) && steady_clock() < end &&
           !wait.StopRequested();
  };
  HostDriver& driver = reader.Driver();
  NoView view;
  TickScheduler scheduler(reader, view, &log, &Point, steady_clock, request.interval, may_start,
                          watch);
  scheduler.StartTick();
  while (scheduler.Running() || scheduler.MayStartTick()) {
    if (scheduler.Stopped() && !driver.Events()) scheduler.Resume();  // cannot wait for a board
    // A running tick runs whole; between ticks and while they are stopped, the end ends the wait.
    const std::optional<Clock::time_point> wake = scheduler.NextWake();
    // Between ticks, a wake at 10 s and an end at 7 s give 7 s; with neither, the wait has no
    // deadline.
    const Clock::time_point deadline =
        scheduler.Running() ? *wake : std::min(wake.value_or(Clock::time_point::max()), end);
    if (steady_clock() < deadline) wait.WaitUntil(deadline, driver.Events());
    driver.HandleEvents();
    scheduler.GoOn();
  }
  return scheduler.LogWhole();
}

}  // namespace wiremon
