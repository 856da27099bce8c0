#include "reading_log.h"

#include <algorithm>
#include <cstdlib>

namespace wiremon {
namespace {

// Text of `value` with at least `width` digits, zero-padded.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string FormatLocalTime(const LocalTime& time) {
  const int offset = std::abs(time.utc_offset_minutes);
  return Digits(time.year, 4) + '-' + Digits(time.month, 2) + '-' + Digits(time.day, 2) + 'T' +
         Digits(time.hour, 2) + ':' + Digits(time.minute, 2) + ':' + Digits(time.second, 2) + '.' +
         Digits(time.millisecond, 3) + (time.utc_offset_minutes < 0 ? '-' : '+') +
         Digits(offset / 60, 2) + ':' + Digits(offset % 60, 2);
}

std::string LogHeader() {
  std::string header = "time,temperature";
  for (int i = 0; i < kPolledBytes; ++i) {
    header += ',' + AddressText(static_cast<std::uint16_t>(kFirstPolledAddress + i));
  }
  return header + '\n';
}

std::string LogLine(const LocalTime& time, const TickReadings& readings) {
  std::string line = FormatLocalTime(time) + ',' + FormatTemperature(TickTemperature(readings), ".");
  for (int i = 0; i < kPolledBytes; ++i) line += ',' + CellText(readings.bytes[i]);
  return line + '\n';
}

ReadingLog::ReadingLog(LogSink& sink, bool write_header, Clock clock, Reporter report)
    : sink_(sink), header_due_(write_header), clock_(clock), report_(report) {}

bool ReadingLog::Record(const TickReadings& readings) {
  if (stopped_) return false;
  if (any_written_ && std::equal(last_written_.begin(), last_written_.end(), readings.bytes.begin())) {
    return true;
  }
  const std::string line = LogLine(clock_(), readings);
  // A header and its first line go in one write, so that no other appender's line gets between.
  const bool written = sink_.Append(header_due_ ? LogHeader() + line : line);
  if (!written) {
    stopped_ = true;
    report_("wiremon: logging stopped: cannot write " + sink_.Failure() + "\n");
    return false;
  }
  header_due_ = false;
  any_written_ = true;
  std::copy_n(readings.bytes.begin(), kPolledBytes, last_written_.begin());
  return true;
}

}  // namespace wiremon
