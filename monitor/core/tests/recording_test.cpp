#include "recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulated_controller.h"

namespace wiremon {
namespace {

using std::chrono::milliseconds;
using Clock = RecordingWait::Clock;

// The test's clock, shared by the wait and the log's retries.
Clock::time_point now;
Clock::time_point Now() { return now; }
LocalTime FixedTime() { return {2026, 12, 18, 1, 2, 3, 4, 60}; }
std::vector<std::string> reports;
void Report(std::string_view line) { reports.emplace_back(line); }

// Waits take no time but move the clock: to the deadline, or, waiting for a board, to when it
// arrives.
class FakeWait final : public RecordingWait {
 public:
  Clock::time_point Now() override { return now; }
  bool WaitUntil(Clock::time_point deadline, HostDriver* arrival) override {
    ++waits;
    if (arrival != nullptr && arrive_at && *arrive_at < deadline) {
      now = std::max(now, *arrive_at);
      arrive();
      return true;
    }
    EXPECT_NE(deadline, Clock::time_point::max()) << "a wait for ever";
    now = std::max(now, deadline);
    return true;
  }
  bool StopRequested() override { return stop; }

  bool stop = false;
  int waits = 0;
  std::optional<Clock::time_point> arrive_at;
  std::function<void()> arrive;
};

// A board whose driver is told when it leaves and arrives, as with hotplug.
class HotplugBoard final : public HostDriver {
 public:
  OpenResult Open(const std::string& path) override { return board.Open(path); }
  RequestResult Request(const VendorRequestRecord& record, OutputBuffer& output) override {
    return board.Request(record, output);
  }
  void Close() override { board.Close(); }
  void BeginTick() override { board.BeginTick(); }
  bool KnowsNoDevice() const override { return !board.present; }

  SimulatedController board;
};

class MemorySink final : public LogSink {
 public:
  bool Append(std::string_view header, std::string_view line) override {
    ++attempts;
    if (fail) return false;
    lines.push_back(lines.empty() ? std::string(header).append(line) : std::string(line));
    return true;
  }
  std::string Failure() const override { return "/dev/full: No space left on device"; }
  std::string Name() const override { return "/dev/full"; }

  bool fail = false;
  int attempts = 0;
  std::vector<std::string> lines;
};

class RecordingTest : public testing::Test {
 protected:
  void SetUp() override {
    now = Clock::time_point(std::chrono::hours(1000));
    start_ = now;
    reports.clear();
    driver_.board.memory[0x0119] = 0x40;
    // Every tick changes the first byte and notes when it starts.
    driver_.board.tick_started = [this] {
      ++driver_.board.memory[0x0119];
      tick_starts_.push_back(now - start_);
    };
  }
  bool Run(const RecordRequest& request) { return RunRecording(reader_, log_, request, wait_); }

  HotplugBoard driver_;
  ControllerReader reader_{driver_, "board"};
  MemorySink sink_;
  ReadingLog log_{sink_, &FixedTime, &Report, &Now};
  FakeWait wait_;
  Clock::time_point start_;
  std::vector<Clock::duration> tick_starts_;
};

std::vector<Clock::duration> Times(std::initializer_list<int> ms) {
  std::vector<Clock::duration> times;
  for (const int m : ms) times.push_back(milliseconds(m));
  return times;
}

TEST_F(RecordingTest, ACountEndsTheRunAfterThatManyTicksOneIntervalApart) {
  EXPECT_TRUE(Run({.interval = milliseconds(25), .count = 4}));
  EXPECT_EQ(tick_starts_, Times({0, 25, 50, 75}));
  EXPECT_EQ(driver_.board.requests, 4 * kReadsPerTick);
  ASSERT_EQ(sink_.lines.size(), 4u);
  EXPECT_EQ(sink_.lines[3].substr(29, 17), ",4.25,44,00,44,00");  // 0x0119 is 0x44 in tick 4
  EXPECT_EQ(now - start_, milliseconds(75));                      // no wait after the last tick
}

TEST_F(RecordingTest, NoTickStartsOnceTheDurationHasPassed) {
  // The wait for a tick due after the end ends at the end.
  EXPECT_TRUE(Run({.interval = milliseconds(300), .duration = milliseconds(800)}));
  EXPECT_EQ(tick_starts_, Times({0, 300, 600}));
  EXPECT_EQ(now - start_, milliseconds(800));
  tick_starts_.clear();
  start_ = now;
  EXPECT_TRUE(Run({.interval = milliseconds(10), .count = 3, .duration = milliseconds(900)}));
  EXPECT_EQ(tick_starts_, Times({0, 10, 20}));  // whichever ends first
}

// A tick that outlasts the interval is followed by the next at once.
TEST_F(RecordingTest, ALongTickIsFollowedByTheNextAtOnce) {
  driver_.board.after_request = [](SimulatedController&) { now += milliseconds(1); };
  EXPECT_TRUE(Run({.interval = milliseconds(10), .count = 3}));
  EXPECT_EQ(tick_starts_, Times({0, 42, 84}));
  EXPECT_EQ(wait_.waits, 0);
}

TEST_F(RecordingTest, AStopRequestEndsTheRunAfterTheLineOfTheTickInWhichItCame) {
  driver_.board.after_request = [this](SimulatedController& board) {
    if (tick_starts_.size() == 3 && board.requests % kReadsPerTick == 20) wait_.stop = true;
  };
  EXPECT_TRUE(Run({.interval = milliseconds(10)}));
  EXPECT_EQ(tick_starts_.size(), 3u);
  EXPECT_EQ(driver_.board.requests, 3 * kReadsPerTick);
  EXPECT_EQ(sink_.lines.size(), 3u);

  // Waiting for the next tick: no further tick.
  tick_starts_.clear();
  wait_.stop = false;
  driver_.board.after_request = {};
  driver_.board.tick_started = [this] {
    tick_starts_.push_back(now - start_);
    if (tick_starts_.size() == 2) wait_.stop = true;
  };
  EXPECT_TRUE(Run({.interval = milliseconds(10)}));
  EXPECT_EQ(tick_starts_.size(), 2u);
}

// The board pulled after 20 reads of the second tick: that tick's line holds the 20 bytes read,
// then a line shows no board; the poll waits for the board, whose arrival starts a tick at once.
TEST_F(RecordingTest, APullInATickIsRecordedAsNoBoardAndAnArrivalStartsATickAtOnce) {
  driver_.board.after_request = [this](SimulatedController& board) {
    if (board.requests == kReadsPerTick + 20) board.present = false;
  };
  wait_.arrive_at = start_ + milliseconds(500);
  wait_.arrive = [this] { driver_.board.present = true; };
  EXPECT_TRUE(Run({.interval = milliseconds(10), .count = 3}));
  EXPECT_EQ(tick_starts_, Times({0, 10, 500}));
  ASSERT_EQ(sink_.lines.size(), 4u);
  std::string partial = ",,,,42";
  for (int i = 1; i < 20; ++i) partial += ",00";
  partial += std::string(20, ',') + "\n";
  EXPECT_EQ(sink_.lines[1].substr(29), partial);
  EXPECT_EQ(sink_.lines[2].substr(29), std::string(43, ',') + "\n");
  EXPECT_EQ(sink_.lines[3].substr(29, 16), ",4.1875,43,00,43");
}

// A board that does not come back: the run waits for it until its end, without ticks.
TEST_F(RecordingTest, WithNoBoardTheRunWaitsForOneUntilItsEnd) {
  driver_.board.present = false;
  EXPECT_TRUE(Run({.interval = milliseconds(10), .duration = milliseconds(3000)}));
  EXPECT_EQ(tick_starts_, Times({0}));
  EXPECT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(now - start_, milliseconds(3000));
}

// A log that cannot be written for 3 s at 100 ticks a second: tried once a second, reported once,
// and the run says that lines were lost.
TEST_F(RecordingTest, AFailingLogIsTriedOnceASecondAndReportedOnce) {
  sink_.fail = true;
  EXPECT_FALSE(Run({.interval = milliseconds(10), .duration = milliseconds(3000)}));
  EXPECT_EQ(tick_starts_.size(), 300u);
  EXPECT_EQ(sink_.attempts, 3);
  EXPECT_EQ(reports,
            std::vector<std::string>{
                "wiremon: logging stopped: cannot write /dev/full: No space left on device\n"});
}

}  // namespace
}  // namespace wiremon
