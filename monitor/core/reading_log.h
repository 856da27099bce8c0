#pragma once
// The record that `wiremon --log FILE` keeps: one CSV line per poll whose bytes changed, with the
// local time and the temperature.

#include <cstdint>
#include <string>
#include <string_view>

#include "poll.h"

namespace wiremon {

// A moment of local time as the clock gives it, with its offset from UTC.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int utc_offset_minutes = 0;  // local time minus UTC
};

// "2026-12-16T10:50:14.123+01:00": ISO 8601 with milliseconds and the UTC offset.
std::string FormatLocalTime(const LocalTime& time);

// "time,temperature,0119,011A,...,0140\n".
std::string LogHeader();

// The time, the temperature with a decimal point whatever the locale, and the kPolledBytes bytes as
// two upper-case hex digits each, comma-separated, ending in "\n".
std::string LogLine(const LocalTime& time, const TickReadings& readings);

// Where log lines go.
class LogSink {
 public:
  // Writes `text` whole, or returns false.
  virtual bool Append(std::string_view text) = 0;
  // What went wrong in the last failed Append, naming the file: "FILE: REASON".
  virtual std::string Failure() const = 0;

 protected:
  ~LogSink() = default;
};

// Decides which polls make a line and writes them to a sink.
class ReadingLog {
 public:
  using Clock = LocalTime (*)();
  using Reporter = void (*)(std::string_view line);

  // `sink` is borrowed and must outlive the log. `write_header`: the sink is a new or empty file.
  // `report` receives the one line saying that logging stopped.
  ReadingLog(LogSink& sink, bool write_header, Clock clock, Reporter report);

  // Writes a line for the first poll and for each poll whose bytes differ from the last line
  // written (the temperature alone makes no line); the header goes before the first line. After a
  // failed write it reports once and writes nothing more. False once logging has stopped.
  bool Record(const TickReadings& readings);

 private:
  LogSink& sink_;
  bool header_due_;
  Clock clock_;
  Reporter report_;
  bool stopped_ = false;
  bool any_written_ = false;
  std::array<std::uint8_t, kPolledBytes> last_written_{};
};

}  // namespace wiremon
