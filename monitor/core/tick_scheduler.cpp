#include "tick_scheduler.h"

#include <algorithm>
#include <utility>

#include "watch_read.h"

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
      tick_started_(steady_clock()) {}

bool TickScheduler::StartTick() {
  if (run_.Running() || !MayStartTick()) return false;
  tick_started_ = steady_clock_();
  ++ticks_started_;
  if (!watch_.empty()) {
    const WatchReadings readings = ReadWatch(reader_.Driver(), reader_.DevicePath(), watch_);
    if (log_ != nullptr) log_whole_ = log_->RecordWatch(watch_, readings) && log_whole_;
    const bool none_answered = std::none_of(readings.begin(), readings.end(),
                                            [](const auto& bytes) { return bytes.has_value(); });
    stopped_ = none_answered && reader_.Driver().KnowsNoDevice();
    return true;
  }
  if (!run_.Start(separator_())) return false;
  TickEnded();
  return true;
}

bool TickScheduler::GoOn() {
  bool ended = false;
  if (run_.Running()) {
    if (!run_.Continue()) return false;
    TickEnded();
    ended = true;
  }
  if (stopped_) {
    if (reader_.Driver().KnowsNoDevice()) return ended;
    stopped_ = false;
  }
  if (steady_clock_() - tick_started_ >= interval_) ended = StartTick() || ended;
  return ended;
}

std::optional<std::chrono::steady_clock::time_point> TickScheduler::NextWake() const {
  if (run_.Running()) return run_.ReadDeadline();
  if (stopped_) return std::nullopt;
  return tick_started_ + interval_;
}

void TickScheduler::Cancel() { run_.Cancel(); }

void TickScheduler::TickEnded() {
  if (log_ != nullptr) log_whole_ = log_->Record(run_.Readings()) && log_whole_;
  stopped_ = StopsTicks(run_.Readings(), reader_.Driver().KnowsNoDevice());
}

}  // namespace wiremon
