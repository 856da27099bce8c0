// The window's tick schedule and stop rule on a clock that only the test moves: the front end of
// these tests wakes at the scheduler's next wake-up or when the driver ends a request, whichever
// comes first, as both windows do.

#include "tick_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace wiremon {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

Clock::time_point now;  // the test's clock
Clock::time_point Now() { return now; }
std::string Point() { return "."; }

// A board whose requests take `transfer` on the test's clock, or run into kRequestTimeoutMs when
// it is stuck. After `vanish_after` requests it is gone, and the driver knows that. With a
// `max_piece` above 1 a memory request moves up to that many bytes as one request.
class ClockedBoard final : public HostDriver {
 public:
  microseconds transfer{0};
  bool stuck = false;
  std::size_t max_piece = 1;
  std::vector<std::size_t> pieces;  // the sizes of its memory requests, with a max_piece above 1
  int opens = 0, closes = 0;
  bool present = true;
  bool knows_no_device = false;
  std::optional<int> vanish_after;
  std::vector<Clock::time_point> tick_starts;  // as BeginTick saw them
  int requests = 0;
  int cancels = 0;
  Clock::time_point last_request;

  OpenResult Open(const std::string&) override {
    ++opens;
    return present ? OpenResult::kOpened : OpenResult::kAbsent;
  }
  void Close() override {
    ++closes;
    if (vanish_after && requests >= *vanish_after) {
      present = false;
      knows_no_device = true;
    }
  }
  void BeginTick() override { tick_starts.push_back(now); }
  void StartRequest(const VendorRequestRecord&, OutputBuffer& output) override {
    ++requests;
    last_request = now;
    output[0] = 0x42;
    ends_ = now + (stuck ? microseconds(milliseconds(kRequestTimeoutMs)) : transfer);
  }
  std::size_t MaxMemoryPiece() const override { return max_piece; }
  void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) override {
    if (max_piece == 1) return HostDriver::StartMemoryRequest(record, data);
    OutputBuffer output;
    StartRequest(record, output);
    std::fill(data.begin(), data.end(), output[0]);
    pieces.push_back(data.size());
  }
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override {
    if (!ends_ || now < *ends_) return std::nullopt;
    ends_.reset();
    return stuck ? RequestResult::kTimedOut : RequestResult::kDone;
  }
  void CancelRequest() override {
    ++cancels;
    ends_.reset();
  }
  bool KnowsNoDevice() const override { return knows_no_device; }

  // When the request in flight ends: the driver's event that wakes a front end.
  std::optional<Clock::time_point> RequestEnds() const { return ends_; }

 private:
  std::optional<Clock::time_point> ends_;
};

class NoView final : public PollView {
 public:
  void SetCellText(int, std::string_view) override {}
  void SetEditText(std::string_view) override {}
};

struct Poll {
  explicit Poll(std::vector<WatchedValue> watch_list = {}) : watch(std::move(watch_list)) {}

  ClockedBoard board;
  ControllerReader reader{board, kDevicePath};
  NoView view;
  std::vector<WatchedValue> watch;
  TickScheduler scheduler{reader, view, nullptr, &Point, &Now, kTickInterval, {}, watch};

  // Waits as a front end does, and goes on after each wait, until the clock reaches `end`.
  void RunUntil(Clock::time_point end) {
    for (int round = 0;; ++round) {
      ASSERT_LT(round, 1000000) << "the poll spins";
      std::optional<Clock::time_point> wake = scheduler.NextWake();
      if (const auto ends = board.RequestEnds(); ends && (!wake || *ends < *wake)) wake = ends;
      if (!wake || *wake > end) break;
      now = std::max(now, *wake);
      scheduler.GoOn();
    }
    now = end;
  }
  void RunFor(Clock::duration time) { RunUntil(now + time); }
};

struct ScheduleCase {
  const char* name;
  microseconds transfer;
  bool stuck;
  milliseconds run_for;
  microseconds gap;  // between tick starts
};

// A tick starts the interval after the one before started, or when that one ends if later (42
// transfers; a stuck board's tick ends with its first request's timeout).
TEST(TickScheduler, TicksStartAnIntervalApartOrWhenTheOneBeforeEnds) {
  const ScheduleCase cases[] = {
      {"answering at once", microseconds(0), false, milliseconds(200), milliseconds(10)},
      {"8.4 ms a tick", microseconds(200), false, milliseconds(200), milliseconds(10)},
      {"10.08 ms a tick", microseconds(240), false, milliseconds(200), microseconds(10080)},
      {"12.6 ms a tick", microseconds(300), false, milliseconds(200), microseconds(12600)},
      // A tick far longer than the interval: the poll goes on, tick after tick.
      {"20 ms a transfer", milliseconds(20), false, milliseconds(3000), milliseconds(840)},
      {"stuck", microseconds(0), true, milliseconds(1000), milliseconds(kRequestTimeoutMs)},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    now = Clock::time_point(std::chrono::hours(1));
    const Clock::time_point start = now;
    Poll poll;
    poll.board.transfer = c.transfer;
    poll.board.stuck = c.stuck;
    poll.RunFor(c.run_for);
    const auto& starts = poll.board.tick_starts;
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), start + kTickInterval);
    for (std::size_t i = 1; i < starts.size(); ++i) {
      EXPECT_EQ(starts[i] - starts[i - 1], c.gap) << "tick " << i;
    }
    const auto expected_ticks = 1 + (c.run_for - kTickInterval) / c.gap;
    EXPECT_EQ(static_cast<long>(starts.size()), static_cast<long>(expected_ticks));
    EXPECT_GT(poll.board.last_request, start + c.run_for - c.gap - c.transfer);
    EXPECT_FALSE(poll.scheduler.Stopped());
  }
}

// Ticks stop after one in which no read was answered while the driver knows that no device is
// attached; a driver that cannot know that keeps ticking.
TEST(StopsTicks, OnlyATickThatReachedNothingWithNoDeviceKnown) {
  const struct {
    const char* name;
    int answered;  // the first reads of the tick
    bool knows_no_device;
    bool stops;
  } cases[] = {
      {"nothing answered, no device known", 0, true, true},
      {"nothing answered, the driver cannot tell", 0, false, false},
      {"the first read answered, then the board left", 1, true, false},
      {"all but the last answered", kReadsPerTick - 1, true, false},
      {"all answered", kReadsPerTick, true, false},
      {"all answered, the driver cannot tell", kReadsPerTick, false, false},
  };
  for (const auto& c : cases) {
    TickReadings readings;
    std::fill_n(readings.answered.begin(), c.answered, true);
    EXPECT_EQ(StopsTicks(readings, c.knows_no_device), c.stops) << c.name;
  }
}

// No board, and the driver knows it: one tick, then none until the board arrives. Its arrival,
// told by the driver, starts the next tick the interval after the last one started, or at once
// when that is past.
TEST(TickScheduler, NoBoardStopsTheTicksUntilItsArrival) {
  const struct {
    const char* name;
    milliseconds arrives;    // after the stopped tick's start
    milliseconds next_tick;  // after the stopped tick's start
  } cases[] = {
      {"arriving within the interval", milliseconds(3), milliseconds(10)},
      {"arriving at the interval", milliseconds(10), milliseconds(10)},
      {"arriving much later", milliseconds(1500), milliseconds(1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    now = Clock::time_point(std::chrono::hours(1));
    Poll poll;
    poll.board.present = false;
    poll.board.knows_no_device = true;
    poll.RunFor(milliseconds(5000));
    ASSERT_EQ(poll.board.tick_starts.size(), 1u);
    const Clock::time_point stopped_tick = poll.board.tick_starts[0];
    EXPECT_TRUE(poll.scheduler.Stopped());
    EXPECT_EQ(poll.scheduler.NextWake(), std::nullopt);
    EXPECT_EQ(poll.board.requests, 0);

    now = stopped_tick + c.arrives;
    poll.scheduler.GoOn();  // a driver event that is no arrival
    EXPECT_EQ(poll.board.tick_starts.size(), 1u);
    EXPECT_EQ(poll.scheduler.NextWake(), std::nullopt);

    poll.board.present = true;
    poll.board.knows_no_device = false;
    poll.scheduler.GoOn();  // the arrival
    EXPECT_FALSE(poll.scheduler.Stopped());
    poll.RunUntil(stopped_tick + c.next_tick + milliseconds(15));
    ASSERT_EQ(poll.board.tick_starts.size(), 3u);
    EXPECT_EQ(poll.board.tick_starts[1], stopped_tick + c.next_tick);
    EXPECT_EQ(poll.board.tick_starts[2], stopped_tick + c.next_tick + kTickInterval);
    EXPECT_EQ(poll.board.requests, 2 * kReadsPerTick);
  }
}

// A board pulled during a tick leaves that tick's bytes; the next tick reaches nothing, shows FF
// everywhere, and stops the ticks.
TEST(TickScheduler, ABoardPulledDuringATickGetsOneTickMoreThenTheTicksStop) {
  now = Clock::time_point(std::chrono::hours(1));
  Poll poll;
  poll.board.vanish_after = 5;
  poll.RunFor(milliseconds(1000));
  ASSERT_EQ(poll.board.tick_starts.size(), 2u);
  EXPECT_EQ(poll.board.tick_starts[1] - poll.board.tick_starts[0], kTickInterval);
  EXPECT_TRUE(poll.scheduler.Stopped());
  EXPECT_FALSE(std::any_of(poll.scheduler.Readings().answered.begin(),
                           poll.scheduler.Readings().answered.end(), [](bool a) { return a; }));
}

// A front end that cannot wait for the arrival resumes the ticks: they go on at the interval.
TEST(TickScheduler, ResumedTicksGoOnAtTheInterval) {
  now = Clock::time_point(std::chrono::hours(1));
  Poll poll;
  poll.board.present = false;
  poll.board.knows_no_device = true;
  poll.RunFor(milliseconds(15));
  ASSERT_TRUE(poll.scheduler.Stopped());
  poll.scheduler.Resume();
  EXPECT_EQ(poll.scheduler.NextWake(), poll.board.tick_starts[0] + kTickInterval);
  poll.scheduler.GoOn();  // not due yet
  EXPECT_EQ(poll.board.tick_starts.size(), 1u);
  poll.RunUntil(poll.board.tick_starts[0] + kTickInterval);
  EXPECT_EQ(poll.board.tick_starts.size(), 2u);
  EXPECT_TRUE(poll.scheduler.Stopped());  // stopped again by the tick that reached nothing
}

// A tick started at once (the form's Timer1Timer) is not started again while it runs, and the
// next one is due the interval after it; a cancel ends it with its read.
TEST(TickScheduler, AStartedTickRunsAloneAndACancelEndsIt) {
  now = Clock::time_point(std::chrono::hours(1));
  Poll poll;
  poll.board.transfer = milliseconds(1);
  now += milliseconds(3);
  EXPECT_FALSE(poll.scheduler.StartTick());
  EXPECT_TRUE(poll.scheduler.Running());
  EXPECT_EQ(poll.scheduler.NextWake(), now + milliseconds(kRequestTimeoutMs + 5));
  EXPECT_FALSE(poll.scheduler.StartTick());
  EXPECT_EQ(poll.board.tick_starts.size(), 1u);
  EXPECT_EQ(poll.board.requests, 1);
  now += milliseconds(1);
  EXPECT_FALSE(poll.scheduler.GoOn());  // the first read ended, the second runs
  EXPECT_EQ(poll.board.requests, 2);
  poll.scheduler.Cancel();
  EXPECT_EQ(poll.board.cancels, 1);
  EXPECT_FALSE(poll.scheduler.Running());
  EXPECT_EQ(poll.scheduler.NextWake(), poll.board.tick_starts[0] + kTickInterval);
}

using Bytes = std::vector<std::uint8_t>;

// Two values in one run (a u16 and the two bytes after it) and one far off.
const std::vector<WatchedValue> kWatch = {
    {.name = "t", .address = 0x1800, .size = 2, .type = ValueType::kU16},
    {.name = "1802-1803", .address = 0x1802, .size = 2},
    {.name = "far", .address = 0x2000, .size = 1}};

// A watch list's tick starts a request and returns; each piece's end, told by the driver, starts
// the next: one request per run as the driver's piece allows, one open for the tick.
TEST(TickScheduler, AWatchTickStartsOnePieceAtATimeAndNeverWaitsForTheDevice) {
  const struct {
    std::size_t max_piece;
    int requests;
    std::vector<std::size_t> pieces;
  } cases[] = {{64, 2, {4, 1}}, {3, 3, {3, 1, 1}}, {1, 5, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_piece);
    now = Clock::time_point(std::chrono::hours(1));
    Poll poll(kWatch);
    poll.board.transfer = milliseconds(1);
    poll.board.max_piece = c.max_piece;
    now += kTickInterval;
    const Clock::time_point tick_start = now;
    EXPECT_FALSE(poll.scheduler.GoOn());
    for (int request = 1; request < c.requests; ++request) {
      EXPECT_TRUE(poll.scheduler.Running());
      EXPECT_EQ(poll.board.requests, request);
      EXPECT_EQ(poll.scheduler.NextWake(), now + milliseconds(kRequestTimeoutMs + 5));
      EXPECT_EQ(poll.board.RequestEnds(), now + milliseconds(1));
      EXPECT_FALSE(poll.scheduler.GoOn());  // not ended yet
      now += milliseconds(1);
      EXPECT_FALSE(poll.scheduler.GoOn());
    }
    EXPECT_EQ(poll.board.requests, c.requests);
    now += milliseconds(1);
    EXPECT_TRUE(poll.scheduler.GoOn());
    EXPECT_FALSE(poll.scheduler.Running());
    EXPECT_EQ(poll.board.pieces, c.pieces);
    EXPECT_EQ(poll.board.opens, 1);
    EXPECT_EQ(poll.board.closes, 1);
    EXPECT_EQ(poll.scheduler.WatchedReadings(),
              (WatchReadings{Bytes{0x42, 0x42}, Bytes{0x42, 0x42}, Bytes{0x42}}));
    EXPECT_EQ(poll.scheduler.NextWake(), tick_start + kTickInterval);
  }
}

// A piece that runs into the timeout leaves the rest of the tick unanswered without a request;
// with no board, and the driver knowing it, a watch list's ticks stop as the fixed range's do.
TEST(TickScheduler, AWatchTickEndsAtATimedOutPieceAndStopsWithNoBoard) {
  now = Clock::time_point(std::chrono::hours(1));
  Poll stuck(kWatch);
  stuck.board.max_piece = 3;
  stuck.board.stuck = true;
  now += kTickInterval;
  EXPECT_FALSE(stuck.scheduler.GoOn());
  now += milliseconds(kRequestTimeoutMs);
  EXPECT_TRUE(stuck.scheduler.GoOn());  // and the next tick, due, starts
  EXPECT_EQ(stuck.board.tick_starts.size(), 2u);
  EXPECT_EQ(stuck.board.requests, 2);
  EXPECT_EQ(stuck.scheduler.WatchedReadings(),
            (WatchReadings{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_FALSE(stuck.scheduler.Stopped());

  Poll absent(kWatch);
  absent.board.present = false;
  absent.board.knows_no_device = true;
  absent.RunFor(milliseconds(5000));
  EXPECT_EQ(absent.board.tick_starts.size(), 1u);
  EXPECT_EQ(absent.board.requests, 0);
  EXPECT_TRUE(absent.scheduler.Stopped());
  EXPECT_EQ(absent.scheduler.NextWake(), std::nullopt);
  absent.board.present = true;
  absent.board.knows_no_device = false;
  absent.scheduler.GoOn();  // the arrival: a tick at once, the next an interval later
  absent.RunFor(kTickInterval);
  EXPECT_EQ(absent.board.tick_starts.size(), 3u);
  EXPECT_EQ(absent.scheduler.WatchedReadings(),
            (WatchReadings{Bytes{0x42, 0x42}, Bytes{0x42, 0x42}, Bytes{0x42}}));
}

// A cancel ends a watch list's tick with its piece in flight and closes the device.
TEST(TickScheduler, ACancelEndsTheWatchTicksPieceInFlight) {
  now = Clock::time_point(std::chrono::hours(1));
  Poll poll(kWatch);
  poll.board.transfer = milliseconds(1);
  now += kTickInterval;
  poll.scheduler.GoOn();
  ASSERT_TRUE(poll.scheduler.Running());
  poll.scheduler.Cancel();
  EXPECT_EQ(poll.board.cancels, 1);
  EXPECT_EQ(poll.board.closes, 1);
  EXPECT_FALSE(poll.scheduler.Running());
  EXPECT_EQ(poll.board.RequestEnds(), std::nullopt);
}

}  // namespace
}  // namespace wiremon
