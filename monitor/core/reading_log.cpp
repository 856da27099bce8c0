/*
 * Formats readings as comma-separated lines and appends them to a sink, leaving out a reading that
 * equals the last one written. Record and RecordWatch hand Write a header and a deferred line, and
 * Write decides whether to skip, try or hold off. After a failed append the log is stopped: it
 * tries again at intervals and reports only the change from running to stopped and back. The last
 * reading is kept only once Write succeeds, so one that was lost still counts as new.
 */
#include "reading_log.h"

#include <cstdlib>

namespace wiremon {
namespace {

// Text of `value` with at least `width` digits, zero-padded.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  // Pads but does not cut: 7 at width 3 gives "007", while 12345 at width 4 stays whole.
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The field of read `i`: its byte, or nothing when it was not answered.
std::string ReadField(const TickReadings& readings, int i) {
  return readings.answered[i] ? CellText(readings.bytes[i]) : std::string();
}

// True when the kPolledBytes bytes of `a` and `b` make the same fields.
bool SameBytes(const TickReadings& a, const TickReadings& b) {
  // The two temperature reads at the end are not compared, so a change in them alone adds no line.
  for (int i = 0; i < kPolledBytes; ++i) {
    if (a.answered[i] != b.answered[i] || (a.answered[i] && a.bytes[i] != b.bytes[i])) {
      return false;
    }
  }
  return true;
}

constexpr auto kRetryInterval = std::chrono::seconds(1);

}  // namespace

std::string FormatLocalTime(const LocalTime& time) {
  // The sign is written on its own because -30 / 60 is 0 and would lose it. An offset of -210
  // minutes gives "-03:30".
  const int offset = std::abs(time.utc_offset_minutes);
  return Digits(time.year, 4) + '-' + Digits(time.month, 2) + '-' + Digits(time.day, 2) + 'T' +
         Digits(time.hour, 2) + ':' + Digits(time.minute, 2) + ':' + Digits(time.second, 2) + '.' +
         Digits(time.millisecond, 3) + (time.utc_offset_minutes < 0 ? '-' : '+') +
         Digits(offset / 60, 2) + ':' + Digits(offset % 60, 2);
}

std::string LogHeader() {
  std::string header = "time,temperature,t" + AddressText(kTemperatureLowAddress) + ",t" +
                       AddressText(kTemperatureHighAddress);
  for (int i = 0; i < kPolledBytes; ++i) {
    header += ',' + AddressText(static_cast<std::uint16_t>(kFirstPolledAddress + i));
  }
  return header + '\n';
}

std::string LogLine(const LocalTime& time, const TickReadings& readings) {
  constexpr int kLow = kPolledBytes, kHigh = kPolledBytes + 1;
  // One missing byte leaves the temperature empty, but its comma stays so that the fields keep to
  // LogHeader's columns.
  const bool temperature = readings.answered[kLow] && readings.answered[kHigh];
  std::string line = FormatLocalTime(time) + ',' +
                     (temperature ? FormatTemperature(TickTemperature(readings), ".") : "") + ',' +
                     ReadField(readings, kLow) + ',' + ReadField(readings, kHigh);
  for (int i = 0; i < kPolledBytes; ++i) line += ',' + ReadField(readings, i);
  return line + '\n';
}

std::string WatchLogHeader(std::span<const WatchedValue> values) {
  std::string header = "time";
  for (const WatchedValue& value : values) header += ',' + value.name;
  return header + '\n';
}

std::string WatchLogLine(const LocalTime& time, std::span<const WatchedValue> values,
                         const WatchReadings& readings) {
  std::string line = FormatLocalTime(time);
  for (std::size_t i = 0; i < values.size(); ++i) {
    line += ',';
    if (i < readings.size() && readings[i]) line += ValueField(values[i], *readings[i]);
  }
  return line + '\n';
}

ReadingLog::ReadingLog(LogSink& sink, Clock clock, Reporter report, SteadyClock steady_clock)
    : sink_(sink), clock_(clock), report_(report), steady_clock_(steady_clock) {}

bool ReadingLog::Record(const TickReadings& readings) {
  const bool unchanged = any_written_ && SameBytes(last_written_, readings);
  if (!Write(unchanged, LogHeader(), [&] { return LogLine(clock_(), readings); })) return false;
  last_written_ = readings;
  return true;
}

bool ReadingLog::RecordWatch(std::span<const WatchedValue> values, const WatchReadings& readings) {
  const bool unchanged = any_written_ && last_watch_written_ == readings;
  if (!Write(unchanged, WatchLogHeader(values),
             [&] { return WatchLogLine(clock_(), values, readings); })) {
    return false;
  }
  last_watch_written_ = readings;
  return true;
}

bool ReadingLog::Write(bool unchanged, std::string_view header,
                       const std::function<std::string()>& line) {
  if (stopped_) {
    const auto now = steady_clock_();
    // After a failure at 5.0 s, a call at 5.9 s returns false at once and one at 6.0 s tries
    // again. `unchanged` is not asked while stopped, so the write that resumes the log takes the
    // current reading even if it repeats the last one.
    if (now - last_attempt_ < kRetryInterval) return false;
    last_attempt_ = now;
  } else if (unchanged) {
    return true;
  }
  // line() runs only here, so the clock is read just for lines about to be written.
  if (!sink_.Append(header, line())) {
    if (!stopped_) {
      stopped_ = true;
      last_attempt_ = steady_clock_();
      report_("wiremon: logging stopped: cannot write " + sink_.Failure() + "\n");
    }
    return false;
  }
  if (stopped_) {
    stopped_ = false;
    report_("wiremon: logging resumed: " + sink_.Name() + "\n");
  }
  any_written_ = true;
  return true;
}

}  // namespace wiremon
