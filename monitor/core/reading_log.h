#pragma once
// The record that `wiremon --log FILE` keeps: one CSV line per poll whose bytes changed, with the
// local time, the temperature and the two reads it comes from.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "poll.h"
#include "watch.h"

namespace wiremon {

// A moment of local time as the clock gives it, with its offset from UTC.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int utc_offset_minutes = 0;  // local time minus UTC
};

// "2026-12-16T10:50:14.123+01:00": ISO 8601 with milliseconds and the UTC offset.
std::string FormatLocalTime(const LocalTime& time);

// "time,temperature,t0119,t011A,0119,011A,...,0140\n": t0119 and t011A are the tick's second
// reads of 0x0119 and 0x011A, the ones the temperature comes from.
std::string LogHeader();

// The time; the temperature with a decimal point whatever the locale; the two temperature reads
// and the kPolledBytes bytes as two upper-case hex digits each. A read that was not answered is an
// empty field, and so is the temperature when either of its reads was not answered.
// Comma-separated, ending in "\n".
std::string LogLine(const LocalTime& time, const TickReadings& readings);

// With a watch list: "time,NAME,NAME,...\n", a column for each value, named as the list names it.
std::string WatchLogHeader(std::span<const WatchedValue> values);
// The time, then each value's field (ValueField), empty where it was not answered.
std::string WatchLogLine(const LocalTime& time, std::span<const WatchedValue> values,
                         const WatchReadings& readings);

// Where log lines go.
class LogSink {
 public:
  // Writes `line` whole at the end of the log, with `header` in front when the log is empty, or
  // writes nothing and returns false.
  virtual bool Append(std::string_view header, std::string_view line) = 0;
  // What went wrong in the last failed Append, naming the log: "FILE: REASON".
  virtual std::string Failure() const = 0;
  // The log's name as the user gave it.
  virtual std::string Name() const = 0;

 protected:
  ~LogSink() = default;
};

// Decides which polls make a line and writes them to a sink.
class ReadingLog {
 public:
  using Clock = LocalTime (*)();
  using Reporter = void (*)(std::string_view line);
  using SteadyClock = std::chrono::steady_clock::time_point (*)();

  // `sink` is borrowed and must outlive the log. `report` receives the lines saying that logging
  // stopped or resumed; `steady_clock` paces the retries after a failed write.
  ReadingLog(LogSink& sink, Clock clock, Reporter report,
             SteadyClock steady_clock = &std::chrono::steady_clock::now);

  // Writes a line for the first poll and for each poll whose 40 byte fields differ from the last
  // line written (the temperature reads alone make no line). After a failed write it reports
  // once that logging stopped and tries again with a later poll, at most once a second, whatever
  // its bytes; when that succeeds it reports that logging resumed. False when this poll's line
  // is due but was not written.
  bool Record(const TickReadings& readings);

  // The same for a tick of a watch list, one list for the log's life: a line when a value's
  // field differs from the last line written.
  bool RecordWatch(std::span<const WatchedValue> values, const WatchReadings& readings);

 private:
  LogSink& sink_;
  Clock clock_;
  Reporter report_;
  SteadyClock steady_clock_;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point last_attempt_{};
  // Writes a line that `unchanged` does not make superfluous, as Record describes.
  // `line` is made only when it is written: the clock is read then.
  bool Write(bool unchanged, std::string_view header, const std::function<std::string()>& line);

  bool any_written_ = false;
  TickReadings last_written_{};
  WatchReadings last_watch_written_;
};

}  // namespace wiremon
