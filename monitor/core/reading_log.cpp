#include "reading_log.h"

#include <cstdlib>

namespace wiremon {
namespace {

// Text of `value` with at least `width` digits, zero-padded.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The field of read `i`: its byte, or nothing when it was not answered.
std::string ReadField(const TickReadings& readings, int i) {
  return readings.answered[i] ? CellText(readings.bytes[i]) : std::string();
}

// True when the kPolledBytes bytes of `a` and `b` make the same fields.
bool SameBytes(const TickReadings& a, const TickReadings& b) {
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
  const bool temperature = readings.answered[kLow] && readings.answered[kHigh];
  std::string line = FormatLocalTime(time) + ',' +
                     (temperature ? FormatTemperature(TickTemperature(readings), ".") : "") + ',' +
                     ReadField(readings, kLow) + ',' + ReadField(readings, kHigh);
  for (int i = 0; i < kPolledBytes; ++i) line += ',' + ReadField(readings, i);
  return line + '\n';
}

ReadingLog::ReadingLog(LogSink& sink, Clock clock, Reporter report, SteadyClock steady_clock)
    : sink_(sink), clock_(clock), report_(report), steady_clock_(steady_clock) {}

bool ReadingLog::Record(const TickReadings& readings) {
  if (stopped_) {
    const auto now = steady_clock_();
    if (now - last_attempt_ < kRetryInterval) return false;
    last_attempt_ = now;
  } else if (any_written_ && SameBytes(last_written_, readings)) {
    return true;
  }
  if (!sink_.Append(LogHeader(), LogLine(clock_(), readings))) {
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
  last_written_ = readings;
  return true;
}

}  // namespace wiremon
