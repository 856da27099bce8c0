/*
 * Starts ticks at a set spacing and carries each one on without waiting. StartTick begins a run,
 * later GoOn calls continue it, and both hand an ended run to TickEnded, which logs its readings
 * and decides whether the ticks stop. Whether the watch list is empty picks which of the two runs
 * is used, and that stays the same for the scheduler's life.
 */
#include "tick_scheduler.h"

#include <algorithm>
#include <utility>

namespace wiremon {

bool StopsTicks(const TickReadings& readings, bool driver_knows_no_device) {
  const bool none_answered = std::none_of(readings.answered.begin(), readings.answered.end(),
                                          [](bool answered) { return answered; });
  return none_answered && driver_knows_no_device;
}

TickScheduler::TickScheduler(ControllerReader& reader, PollView& view, ReadingLog* log,
                             DecimalSeparator separator, SteadyClock steady_clock,
                             std::chrono::milliseconds interval, MayStart may_start,
                             std::span<const WatchedValue> watch)
    : reader_(reader),
      log_(log),
      separator_(separator),
      steady_clock_(steady_clock),
      interval_(interval),
      may_start_(std::move(may_start)),
      run_(reader, view, steady_clock),
      watch_(watch),
      watch_run_(reader, watch, steady_clock),
      tick_started_(steady_clock()) {}

bool TickScheduler::StartTick() {
  if (Running() || !MayStartTick()) return false;
  // Taken before the reads begin, so the interval counts from start to start.
  tick_started_ = steady_clock_();
  ++ticks_started_;
  if (!(Watching() ? watch_run_.Start() : run_.Start(separator_()))) return false;
  TickEnded();
  return true;
}

bool TickScheduler::GoOn() {
  bool ended = false;
  if (Running()) {
    if (!(Watching() ? watch_run_.Continue() : run_.Continue())) return false;
    TickEnded();
    ended = true;
  }
  // A tick that ended just above may have set stopped_, so this check covers that one too.
  if (stopped_) {
    if (reader_.Driver().KnowsNoDevice()) return ended;
    stopped_ = false;
  }
  // StartTick stands first, so that it is called even when ended is already true.
  if (steady_clock_() - tick_started_ >= interval_) ended = StartTick() || ended;
  return ended;
}

std::optional<std::chrono::steady_clock::time_point> TickScheduler::NextWake() const {
  if (run_.Running()) return run_.ReadDeadline();
  if (watch_run_.Running()) return watch_run_.ReadDeadline();
  if (stopped_) return std::nullopt;
  return tick_started_ + interval_;
}

void TickScheduler::Cancel() {
  run_.Cancel();
  watch_run_.Cancel();
}

void TickScheduler::TickEnded() {
  const bool knows_no_device = reader_.Driver().KnowsNoDevice();
  if (!Watching()) {
    // Record stands first, so later ticks are still logged after a failure, while log_whole_ stays
    // false.
    if (log_ != nullptr) log_whole_ = log_->Record(run_.Readings()) && log_whole_;
    stopped_ = StopsTicks(run_.Readings(), knows_no_device);
    return;
  }
  const WatchReadings& readings = watch_run_.Readings();
  if (log_ != nullptr) log_whole_ = log_->RecordWatch(watch_, readings) && log_whole_;
  stopped_ = !AnyAnswered(readings) && knows_no_device;
}

}  // namespace wiremon
