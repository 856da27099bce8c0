#pragma once
// When the ticks run, for both windows and the recording without one. A tick starts the interval
// after the one before started, or when that one ends if later. After a tick in which no read was
// answered while the driver knows that no device is attached, the ticks stop until the driver
// tells of one. Free of any toolkit and of the real clock: a front end gives it a timer for
// NextWake and a wait for the driver's events (HostDriver::Events), and calls GoOn after either.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "controller_reader.h"
#include "poll.h"
#include "reading_log.h"
#include "watch.h"
#include "watch_read.h"

namespace wiremon {

// The time from one tick's start to the next one's at the soonest.
inline constexpr std::chrono::milliseconds kTickInterval{PollIntervalMs(kFormTimerIntervalMs)};

// True when the ticks stop after a tick that read `readings`: no read was answered, and the driver
// knows that no device is attached (and so tells of the next one). A tick that reached the device
// at all (a board pulled during it) is followed by one more, which then shows FF everywhere.
bool StopsTicks(const TickReadings& readings, bool driver_knows_no_device);

class TickScheduler {
 public:
  using SteadyClock = std::chrono::steady_clock::time_point (*)();
  using DecimalSeparator = std::string (*)();
  // Whether a tick may start after `ticks_started` ticks; one that may not is not due.
  using MayStart = std::function<bool(std::uint64_t ticks_started)>;

  // The reader (and its driver), the view and `log` are borrowed and must outlive the scheduler;
  // `log`, when given, receives every tick. `separator` gives the user's decimal separator as each
  // tick starts. The first tick is due `interval` after construction. With a `watch` list (borrowed
  // too), a tick reads and logs its values (WatchRun) in place of the fixed range, and the view
  // shows nothing of it: WatchReadings holds what it read.
  TickScheduler(ControllerReader& reader, PollView& view, ReadingLog* log,
                DecimalSeparator separator,
                SteadyClock steady_clock = &std::chrono::steady_clock::now,
                std::chrono::milliseconds interval = kTickInterval, MayStart may_start = {},
                std::span<const WatchedValue> watch = {});

  // Starts a tick now, not while one runs nor where `may_start` forbids it, and goes as far as it
  // goes without waiting. True when a tick ended within the call.
  bool StartTick();
  // Goes on as far as it goes without waiting: takes in the running tick's ended reads, ends the
  // tick, resumes after a stop once the driver no longer knows that no device is attached, and
  // starts the tick that is due. A front end calls it once NextWake has come and after the
  // driver's events (taken in first by HostDriver::HandleEvents). True when a tick ended within
  // the call.
  bool GoOn();
  // When GoOn is due at the latest: the running read's deadline, else the next tick's start.
  // Nothing while the ticks are stopped: then only the driver's arrival wakes the poll.
  std::optional<std::chrono::steady_clock::time_point> NextWake() const;
  // Ends the running tick at once, cancelling the read in flight.
  void Cancel();
  // For a front end that cannot wait for the driver's arrival: the ticks go on at the interval.
  void Resume() { stopped_ = false; }

  // Whether `may_start` lets a tick start now.
  bool MayStartTick() const { return !may_start_ || may_start_(ticks_started_); }
  bool Running() const { return run_.Running() || watch_run_.Running(); }
  bool Stopped() const { return stopped_; }
  // False once a tick's line that was due could not be written to `log`.
  bool LogWhole() const { return log_whole_; }
  // The last ended tick's readings.
  const TickReadings& Readings() const { return run_.Readings(); }
  // With a watch list, the last ended tick's readings of it.
  const WatchReadings& WatchedReadings() const { return watch_run_.Readings(); }

 private:
  bool Watching() const { return !watch_.empty(); }
  void TickEnded();

  ControllerReader& reader_;
  ReadingLog* const log_;
  DecimalSeparator separator_;
  SteadyClock steady_clock_;
  const std::chrono::milliseconds interval_;
  const MayStart may_start_;
  TickRun run_;
  const std::span<const WatchedValue> watch_;
  WatchRun watch_run_;
  std::chrono::steady_clock::time_point tick_started_;
  std::uint64_t ticks_started_ = 0;
  bool stopped_ = false;
  bool log_whole_ = true;
};

}  // namespace wiremon
