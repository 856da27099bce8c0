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
  void WaitUntil(Clock::time_point deadline, std::optional<WaitSource> events) override {
    ++waits;
    if (events && arrive_at && *arrive_at < deadline) {
      now = std::max(now, *arrive_at);
      arrive();
      return;
    }
    if (events && ready_at) {
      if (const std::optional<Clock::time_point> ready = ready_at(); ready && *ready < deadline) {
        now = std::max(now, *ready);
        return;
      }
    }
    EXPECT_NE(deadline, Clock::time_point::max()) << "a wait for ever";
    now = std::max(now, deadline);
  }
  bool StopRequested() override { return stop; }

  bool stop = false;
  int waits = 0;
  std::optional<Clock::time_point> arrive_at;
  std::function<void()> arrive;
  // When the driver's events are ready, if they will be.
  std::function<std::optional<Clock::time_point>()> ready_at;
};

// A board whose driver is told when it leaves and arrives, as with hotplug.
class HotplugBoard final : public ImmediateDriver {
 public:
  OpenResult Open(const std::string& path) override { return board.Open(path); }
  RequestResult Answer(const VendorRequestRecord& record, OutputBuffer& output) override {
    return board.Request(record, output);
  }
  // Told of arrivals (the wait's business in these tests) where `tells_arrivals`.
  std::optional<WaitSource> Events() const override {
    if (!tells_arrivals) return std::nullopt;
    return WaitSource{};
  }
  bool tells_arrivals = true;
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
  bool Run(const RecordRequest& request) {
    return RunRecording(reader_, log_, request, wait_, {}, &Now);
  }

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

// The board pulled after 20 reads of the second tick: that tick's line holds the 20 bytes read;
// the next tick, the window's too, finds no board and its line shows no board. Then the run waits
// for the board, whose arrival starts a tick at once.
TEST_F(RecordingTest, APullInATickIsRecordedAsNoBoardAndAnArrivalStartsATickAtOnce) {
  driver_.board.after_request = [this](SimulatedController& board) {
    if (board.requests == kReadsPerTick + 20) board.present = false;
  };
  wait_.arrive_at = start_ + milliseconds(500);
  wait_.arrive = [this] { driver_.board.present = true; };
  EXPECT_TRUE(Run({.interval = milliseconds(10), .count = 4}));
  EXPECT_EQ(tick_starts_, Times({0, 10, 20, 500}));
  ASSERT_EQ(sink_.lines.size(), 4u);
  std::string partial = ",,,,42";
  for (int i = 1; i < 20; ++i) partial += ",00";
  partial += std::string(20, ',') + "\n";
  EXPECT_EQ(sink_.lines[1].substr(29), partial);
  EXPECT_EQ(sink_.lines[2].substr(29), std::string(43, ',') + "\n");
  EXPECT_EQ(sink_.lines[3].substr(29, 16), ",4.25,44,00,44,0");  // 0x0119 is 0x44 in tick 4
}

// The same with a watch list: the tick in which the board left shows what it read, then a line of
// no value answered.
TEST_F(RecordingTest, AWatchListRecordsTheValuesAndABoardThatLeft) {
  const std::vector<WatchedValue> watch = {
      {.name = "a", .address = 0x0119, .size = 2, .type = ValueType::kU16},
      {.name = "0200", .address = 0x0200, .size = 1}};
  driver_.board.after_request = [this](SimulatedController& board) {
    if (board.requests == 5) board.present = false;
    board.fail_requests = !board.present;
  };
  wait_.arrive_at = start_ + milliseconds(500);
  wait_.arrive = [this] {
    driver_.board.present = true;
    driver_.board.fail_requests = false;
  };
  EXPECT_TRUE(
      RunRecording(reader_, log_, {.interval = milliseconds(10), .count = 4}, wait_, watch, &Now));
  EXPECT_EQ(tick_starts_, Times({0, 10, 20, 500}));
  ASSERT_EQ(sink_.lines.size(), 4u);
  EXPECT_EQ(sink_.lines[0].substr(0, 12), "time,a,0200\n");
  EXPECT_EQ(sink_.lines[0].substr(12 + 29), ",65,00\n");
  EXPECT_EQ(sink_.lines[1].substr(29), ",66,\n");
  EXPECT_EQ(sink_.lines[2].substr(29), ",,\n");
  EXPECT_EQ(sink_.lines[3].substr(29), ",68,00\n");
}

// A board that does not come back: the run waits for it until its end, without ticks.
TEST_F(RecordingTest, WithNoBoardTheRunWaitsForOneUntilItsEnd) {
  driver_.board.present = false;
  EXPECT_TRUE(Run({.interval = milliseconds(10), .duration = milliseconds(3000)}));
  EXPECT_EQ(tick_starts_, Times({0}));
  EXPECT_EQ(sink_.lines.size(), 1u);
  EXPECT_EQ(now - start_, milliseconds(3000));
}

// A driver that knows that no board is attached but cannot tell of one's arrival: the ticks go on
// at the interval.
TEST_F(RecordingTest, WithNoBoardAndNoWayToLearnOfOneTheTicksGoOnAtTheInterval) {
  driver_.board.present = false;
  driver_.tells_arrivals = false;
  EXPECT_TRUE(Run({.interval = milliseconds(10), .duration = milliseconds(35)}));
  EXPECT_EQ(tick_starts_, Times({0, 10, 20, 30}));
  EXPECT_EQ(now - start_, milliseconds(35));
}

// A board whose every request ends 1 ms after it starts, told through the driver's events.
class SlowBoard final : public HostDriver {
 public:
  explicit SlowBoard(SimulatedController& board) : board_(board) {}
  OpenResult Open(const std::string& path) override { return board_.Open(path); }
  void Close() override { board_.Close(); }
  void BeginTick() override { board_.BeginTick(); }
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override {
    record_ = record;
    output_ = &output;
    ends_ = now + milliseconds(1);
  }
  std::optional<RequestResult> RequestEnded() override {
    if (!ends_ || now < *ends_) return std::nullopt;
    ends_.reset();
    return board_.Request(record_, *output_);
  }
  void CancelRequest() override { ends_.reset(); }
  std::optional<WaitSource> Events() const override { return WaitSource{}; }
  std::optional<Clock::time_point> Ends() const { return ends_; }

 private:
  SimulatedController& board_;
  VendorRequestRecord record_;
  OutputBuffer* output_ = nullptr;
  std::optional<Clock::time_point> ends_;
};

// A tick runs whole, its reads ending as the driver tells, even when the duration ends within it.
TEST_F(RecordingTest, ATickThatTheEndOfTheDurationMeetsRunsWhole) {
  SlowBoard slow(driver_.board);
  ControllerReader reader(slow, "board");
  wait_.ready_at = [&slow] { return slow.Ends(); };
  EXPECT_TRUE(RunRecording(
      reader, log_, {.interval = milliseconds(10), .duration = milliseconds(20)}, wait_, {}, &Now));
  EXPECT_EQ(tick_starts_, Times({0}));
  EXPECT_EQ(driver_.board.requests, kReadsPerTick);
  EXPECT_EQ(now - start_, milliseconds(kReadsPerTick));
  ASSERT_EQ(sink_.lines.size(), 1u);
  const std::string& line = sink_.lines[0];
  EXPECT_EQ(line.substr(line.find('\n') + 1 + 29, 17), ",4.0625,41,00,41,");
  EXPECT_EQ(line.find(",,"), std::string::npos);  // every read answered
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

// A log that fails once and then takes lines again: the run still says that lines were lost.
TEST_F(RecordingTest, ALineLostEarlyMakesTheRunFailThoughLaterLinesAreWritten) {
  sink_.fail = true;
  driver_.board.tick_started = [this] {
    ++driver_.board.memory[0x0119];
    tick_starts_.push_back(now - start_);
    if (tick_starts_.size() == 2) sink_.fail = false;
  };
  EXPECT_FALSE(Run({.interval = milliseconds(10), .duration = milliseconds(1500)}));
  EXPECT_EQ(sink_.lines.size(), 50u);  // from the retry a second after the failure on
  EXPECT_EQ(reports.back(), "wiremon: logging resumed: /dev/full\n");
}

}  // namespace
}  // namespace wiremon
