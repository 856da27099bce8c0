/*
 * Checks the text of the log and the choice of polls that make a line. The formatting functions
 * are compared with literal text, then ReadingLog is fed one poll after another and the contents
 * of FakeSink show which of them were written. The wall time is fixed, so two lines differ only by
 * their readings, while a separate steady clock, moved by hand, drives the retries. That clock and
 * the list of reports are shared by the whole file: the clock runs on from test to test, and a
 * test that compares reports must clear them first.
 */
#include "reading_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace wiremon {
namespace {

// The last field of LocalTime is the offset from UTC in minutes, and its sign applies to hours and
// minutes together: -210 is -03:30, 345 is +05:45. Every part is padded to a fixed width, so 6 ms
// reads .006, and the text is 29 characters long. The LogLine tests rely on that when they cut at
// 30, past the comma.
TEST(FormatLocalTime, IsIso8601WithMillisecondsAndOffset) {
  struct Case {
    LocalTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2026, 12, 16, 10, 50, 14, 123, 60}, "2026-12-16T10:50:14.123+01:00"},
      {{2026, 1, 2, 3, 4, 5, 6, 0}, "2026-01-02T03:04:05.006+00:00"},
      {{2026, 7, 1, 23, 59, 59, 999, 120}, "2026-07-01T23:59:59.999+02:00"},
      {{2026, 3, 9, 0, 0, 0, 0, -210}, "2026-03-09T00:00:00.000-03:30"},
      {{2026, 3, 9, 12, 0, 0, 50, 345}, "2026-03-09T12:00:00.050+05:45"},
      {{2026, 3, 9, 12, 0, 0, 0, -600}, "2026-03-09T12:00:00.000-10:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLocalTime(c.time), c.text);
}

// 43 commas part 44 columns: the time, the temperature, its two raw reads and the 40 addresses
// from 0x0119 to 0x0140. The `t` columns are separate reads of the first two addresses, so those
// addresses appear twice.
TEST(LogHeader, NamesTheTemperatureReadsAndTheFortyAddresses) {
  const std::string header = LogHeader();
  EXPECT_EQ(header.substr(0, 39), "time,temperature,t0119,t011A,0119,011A,");
  EXPECT_EQ(header.substr(header.size() - 11), ",013F,0140\n");
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 43);
}

// Readings of a tick: `first` at 0x0119, 0xA5 at the other addresses, then the temperature
// bytes `low` and `high`.
TickReadings Result(std::uint8_t first, std::uint8_t low = 0, std::uint8_t high = 0) {
  TickReadings readings;
  readings.bytes.fill(0xA5);
  readings.bytes[0] = first;
  // Places 40 and 41 follow the 40 logged addresses and hold the temperature's own reads, though a
  // line shows them before the others.
  readings.bytes[40] = low;
  readings.bytes[41] = high;
  readings.answered.fill(true);
  return readings;
}

// The temperature is in sixteenths of a degree, low byte first: 91 01 is 0x0191 = 401, and 401 /
// 16 = 25.0625. All ones give -127.9375, which is -2047 / 16, and not the -0.0625 of a plain
// 16-bit two's complement number.
TEST(LogLine, TimeTemperatureItsReadsAndFortyBytes) {
  TickReadings readings = Result(0x0F, 0xFF, 0xFF);  // -127.9375
  readings.bytes[39] = 0xC0;
  std::string want = "2026-12-16T10:50:14.123+01:00,-127.9375,FF,FF,0F";
  for (int i = 1; i < 39; ++i) want += ",A5";
  want += ",C0\n";
  EXPECT_EQ(LogLine({2026, 12, 16, 10, 50, 14, 123, 60}, readings), want);
  EXPECT_EQ(LogLine({}, Result(0, 0x91, 0x01)).substr(30, 17), "25.0625,91,01,00,");
}

TEST(LogLine, AnUnansweredReadIsAnEmptyField) {
  TickReadings readings = Result(0x91, 0x91, 0x01);
  readings.answered[0] = false;
  readings.answered[39] = false;
  std::string want = "25.0625,91,01,";
  for (int i = 1; i < 39; ++i) want += ",A5";
  // An empty field keeps its comma, so the columns after it stay in place. Here the first byte is
  // missing between "01," and ",A5", and the last one before the line's end.
  EXPECT_EQ(LogLine({}, readings).substr(30), want + ",\n");
  // Either temperature read unanswered: no temperature.
  for (const int missing : {40, 41}) {
    TickReadings partial = Result(0x91, 0x91, 0x01);
    partial.answered[missing] = false;
    // The read that did answer is still shown; only the temperature, which needs both, is left
    // empty.
    EXPECT_EQ(LogLine({}, partial).substr(30, 7), missing == 40 ? ",,01,91" : ",91,,91");
  }
}

class FakeSink final : public LogSink {
 public:
  bool Append(std::string_view header, std::string_view line) override {
    if (fail) return false;
    // Puts the header before the first line it accepts. A refused append leaves `writes` empty, so
    // the header is still due at the next one.
    writes.push_back(writes.empty() ? std::string(header).append(line) : std::string(line));
    return true;
  }
  std::string Failure() const override { return "log.csv: disk full"; }
  std::string Name() const override { return "log.csv"; }

  bool fail = false;
  std::vector<std::string> writes;
};

std::vector<std::string> reports;
LocalTime FixedTime() { return {2026, 12, 16, 10, 50, 14, 123, 60}; }
void Report(std::string_view line) { reports.emplace_back(line); }
std::chrono::steady_clock::time_point now;
std::chrono::steady_clock::time_point Now() { return now; }

TEST(ReadingLog, WritesTheFirstPollAndEachChangeOfTheBytes) {
  FakeSink sink;
  ReadingLog log(sink, &FixedTime, &Report);
  // Only the 40 bytes count: a change of the temperature reads alone makes no line; a read that
  // went unanswered does, even where the byte shown stays FF.
  TickReadings unanswered = Result(0xFF);
  unanswered.answered[0] = false;
  const TickReadings polls[] = {
      Result(1), Result(1),    Result(2), Result(2, 0x50, 0x05), Result(1, 0x50, 0x05),
      Result(1), Result(0xFF), unanswered};
  // Record() also returns true for a poll that makes no line: false is kept for a log that is not
  // being written.
  for (const TickReadings& poll : polls) EXPECT_TRUE(log.Record(poll));
  // The polls written are 0, 2, 4, 6 and 7, counting from 0. Polls 3 and 5 differ from the one
  // before in the temperature reads alone, and poll 7 from poll 6 only in `answered`.
  ASSERT_EQ(sink.writes.size(), 5u);
  EXPECT_EQ(sink.writes[0], LogHeader() + LogLine(FixedTime(), polls[0]));
  EXPECT_EQ(sink.writes[1], LogLine(FixedTime(), polls[2]));
  EXPECT_EQ(sink.writes[2], LogLine(FixedTime(), polls[4]));
  EXPECT_EQ(sink.writes[3], LogLine(FixedTime(), polls[6]));
  EXPECT_EQ(sink.writes[4], LogLine(FixedTime(), polls[7]));
}

// Nothing written yet is no line of zeros: a first poll of all zeros makes a line.
TEST(ReadingLog, AFirstPollOfAllZerosIsWritten) {
  FakeSink sink;
  ReadingLog log(sink, &FixedTime, &Report, &Now);
  TickReadings zeros;
  zeros.bytes.fill(0);
  zeros.answered.fill(true);
  EXPECT_TRUE(log.Record(zeros));
  EXPECT_EQ(sink.writes.size(), 1u);
}

TEST(ReadingLog, AfterAFailedWriteRetriesOnceASecondAndResumesWithTheNextPoll) {
  using std::chrono::milliseconds;
  reports.clear();
  FakeSink sink;
  ReadingLog log(sink, &FixedTime, &Report, &Now);
  EXPECT_TRUE(log.Record(Result(1)));
  sink.fail = true;
  EXPECT_FALSE(log.Record(Result(2)));
  EXPECT_FALSE(log.Record(Result(3)));  // reported once
  sink.fail = false;
  now += milliseconds(999);
  // The sink would take a line again by now, so false shows that it was not tried before the full
  // second had passed.
  EXPECT_FALSE(log.Record(Result(3)));  // not yet
  EXPECT_EQ(sink.writes.size(), 1u);
  now += milliseconds(1);
  // The same bytes as the last line written: written all the same, so the gap shows.
  EXPECT_TRUE(log.Record(Result(1)));
  // Once the log has resumed, the rule of changes holds again: these bytes repeat the line just
  // written, so the count stays at two.
  EXPECT_TRUE(log.Record(Result(1)));
  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[1], LogLine(FixedTime(), Result(1)));
  EXPECT_EQ(reports,
            (std::vector<std::string>{"wiremon: logging stopped: cannot write log.csv: disk full\n",
                                      "wiremon: logging resumed: log.csv\n"}));
}

TEST(ReadingLog, TheHeaderWaitsForTheFirstWriteThatSucceeds) {
  FakeSink sink;
  sink.fail = true;
  ReadingLog log(sink, &FixedTime, &Report, &Now);
  EXPECT_FALSE(log.Record(Result(1)));
  EXPECT_TRUE(sink.writes.empty());
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

// A typed value is decoded low byte first, so FD FF as kI16 is 0xFFFD = -3. The value without a
// type shows its bytes as hex in address order, 00 01 as 0001. An unanswered value is an empty
// field, and going unanswered counts as a change once: the fourth tick makes a line, the fifth,
// equal to it, does not. Six ticks thus make four lines.
TEST(ReadingLog, AWatchListHasAColumnPerValueAndALineForEachChange) {
  using B = std::vector<std::uint8_t>;
  const std::vector<WatchedValue> values = {
      {.name = "ticks", .address = 0x1802, .size = 2, .type = ValueType::kI16},
      {.name = "1800-1801", .address = 0x1800, .size = 2}};
  FakeSink sink;
  ReadingLog log(sink, &FixedTime, &Report);
  const WatchReadings ticks[] = {{B{0xFD, 0xFF}, B{0, 1}}, {B{0xFD, 0xFF}, B{0, 1}},
                                 {B{0xFD, 0xFF}, B{0, 2}}, {std::nullopt, B{0, 2}},
                                 {std::nullopt, B{0, 2}},  {B{7, 0}, std::nullopt}};
  for (const WatchReadings& tick : ticks) EXPECT_TRUE(log.RecordWatch(values, tick));
  EXPECT_EQ(sink.writes,
            (std::vector<std::string>{
                "time,ticks,1800-1801\n2026-12-16T10:50:14.123+01:00,-3,0001\n",
                "2026-12-16T10:50:14.123+01:00,-3,0002\n", "2026-12-16T10:50:14.123+01:00,,0002\n",
                "2026-12-16T10:50:14.123+01:00,7,\n"}));
}

}  // namespace
}  // namespace wiremon
