/*
 * Checks a poll tick against a simulated board: the driver calls it makes, the text it shows and
 * the readings it hands back. The first tick tests run it in one Poll call, through a driver that
 * records calls, while hooks on the board change its memory or make it fail between reads. The
 * later ones step a TickRun over a driver that holds its request until the test releases it, which
 * exposes the order of starting, ending and cancelling reads. Byte formatting and temperature
 * decoding have their own tests, and the tick tests build their expected values on them.
 */
#include "poll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "simulated_controller.h"

namespace wiremon {
namespace {

using Call = RecordingDriver::Call;

// Keeps what the poll showed, and how many driver calls had happened when each cell was set.
class RecordingView final : public PollView {
 public:
  explicit RecordingView(const RecordingDriver& driver) : driver_(driver) {}

  void SetCellText(int row, std::string_view text) override {
    cells.emplace_back(row, std::string(text));
    // An answered read makes three driver calls (open, request, close), so a cell set right after
    // its own read records 3 for row 0 and 6 for row 1.
    calls_before_cell.push_back(driver_.calls.size());
  }
  void SetEditText(std::string_view text) override { edits.emplace_back(text); }

  std::vector<std::pair<int, std::string>> cells;
  std::vector<std::size_t> calls_before_cell;
  std::vector<std::string> edits;

 private:
  const RecordingDriver& driver_;
};

// Members are built in declaration order and the later ones refer to the earlier ones, so the
// controller must come first and the driver before the reader and the view.
struct Fixture {
  SimulatedController controller;
  RecordingDriver driver{controller};
  ControllerReader reader{driver, kDevicePath};
  RecordingView view{driver};
};

TEST(CellText, IsTwoUpperCaseHexDigits) {
  // 0x0A catches a lost leading zero, 0xA5 lower-case digits.
  const std::map<std::uint8_t, std::string> cases = {
      {0x00, "00"}, {0x0A, "0A"}, {0xFF, "FF"}, {0xA5, "A5"}, {0x5F, "5F"}, {0x10, "10"}};
  for (const auto& [byte, text] : cases) EXPECT_EQ(CellText(byte), text) << int{byte};
}

struct TemperatureCase {
  std::uint8_t low, high;
  const char* text;  // with "." as separator
};

// The expected values follow sign and magnitude: the low 11 bits of the pair count sixteenths and
// bit 3 of the high byte is the sign. 0x91, 0x01 is 0x191 = 401, and 401 / 16 = 25.0625. 0xF8,
// 0xFF has magnitude 0x7F8 = 2040, so -127.5. The top four bits of the high byte change nothing,
// and a zero magnitude with the sign set still reads "0".
constexpr TemperatureCase kTemperatures[] = {
    {0x00, 0x00, "0"},       {0x01, 0x00, "0.0625"},    {0x08, 0x00, "0.5"},
    {0x91, 0x01, "25.0625"}, {0x50, 0x05, "85"},        {0xFF, 0x07, "127.9375"},
    {0x00, 0x08, "0"},       {0x08, 0x08, "-0.5"},      {0xF8, 0xFF, "-127.5"},
    {0x00, 0xF8, "0"},       {0xFF, 0xFF, "-127.9375"}, {0x10, 0x00, "1"},
};

TEST(Temperature, DecodesAndFormatsWithEachSeparator) {
  for (const TemperatureCase& c : kTemperatures) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.low} << ' ' << int{c.high});
    const double value = DecodeTemperature(c.low, c.high);
    EXPECT_EQ(FormatTemperature(value, "."), c.text);
    std::string comma = c.text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    EXPECT_EQ(FormatTemperature(value, ","), comma);
  }
  EXPECT_EQ(FormatTemperature(DecodeTemperature(0x91, 0x01), ","), "25,0625");
  // This separator takes more than one byte in UTF-8, so it must be inserted as a string, not as a
  // single char.
  EXPECT_EQ(FormatTemperature(DecodeTemperature(0x91, 0x01), "\u066B"), "25\u066B0625");
}

// Every byte pair gives a plain decimal that reads back as the decoded value: no exponent, no
// trailing zeros, no separator on whole numbers, and sixteenths within the sensor's range.
TEST(Temperature, EveryBytePairFormatsAsItsExactValue) {
  for (int low = 0; low <= 0xFF; ++low) {
    for (int high = 0; high <= 0xFF; ++high) {
      const double value = DecodeTemperature(low, high);
      const std::string text = FormatTemperature(value, ".");
      ASSERT_LE(std::abs(value), 127.9375);
      // Sixteenths are exact in a double, so plain equality works here and in the strtod
      // comparison below.
      ASSERT_EQ(value * 16, static_cast<int>(value * 16));
      ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
      // Whole numbers such as "10" may end in a zero; after a separator a final zero would be
      // superfluous.
      if (text.find('.') != std::string::npos) {
        ASSERT_NE(text.back(), '0') << text;
      }
      ASSERT_NE(text.back(), '.') << text;
      // Needs its own check on the text: -0.0 equals 0.0, so the strtod comparison would let "-0"
      // pass.
      ASSERT_NE(text, "-0");
    }
  }
}

TEST(Poll, OneTickReadsFortyBytesThenTheTemperatureBytesAgain) {
  Fixture f;
  for (int address = 0; address < 0x10000; ++address) {
    // Gives the 40 polled addresses distinct values, so a byte read from the wrong address shows
    // up in the comparisons.
    f.controller.memory[address] = static_cast<std::uint8_t>(address ^ 0x5A);
  }
  f.controller.memory[0x0119] = 0x91;
  f.controller.memory[0x011A] = 0x01;
  // 0x0140 is the fortieth byte, one past the 39 grid rows. No grid row holds 0xEE under the
  // pattern above, so finding "EE" in a cell would mean that this byte was shown.
  f.controller.memory[0x0140] = 0xEE;  // read, shown nowhere

  const TickReadings readings = Poll(f.reader, f.view, ".");

  std::vector<std::uint16_t> expected_addresses;
  for (std::uint16_t address = 0x0119; address <= 0x0140; ++address) {
    expected_addresses.push_back(address);
  }
  expected_addresses.push_back(0x0119);
  expected_addresses.push_back(0x011A);
  // 40 grid-range reads and 2 temperature reads, three calls each: 126.
  ASSERT_EQ(f.driver.calls.size(), 3 * expected_addresses.size());
  for (std::size_t i = 0; i < expected_addresses.size(); ++i) {
    const std::uint16_t address = expected_addresses[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f.driver.calls[3 * i], RecordingDriver::OpenCall(kDevicePath));
    // The address goes low byte first: 0x0119 is sent as 0x19, 0x01. The other bytes are the same
    // for all reads.
    EXPECT_EQ(f.driver.calls[3 * i + 1],
              RecordingDriver::RequestCall({0xA0, 0x00, static_cast<std::uint8_t>(address & 0xFF),
                                            static_cast<std::uint8_t>(address >> 8), 0x00, 0x00,
                                            0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(f.driver.calls[3 * i + 2], RecordingDriver::CloseCall());
  }

  ASSERT_EQ(f.view.cells.size(), 39u);
  for (int row = 0; row < 39; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(f.view.cells[row].first, row);
    EXPECT_EQ(f.view.cells[row].second, CellText(f.controller.memory[0x0119 + row]));
    EXPECT_NE(f.view.cells[row].second, "EE");
    // Set right after its own read, before the next one opens the device.
    EXPECT_EQ(f.view.calls_before_cell[row], 3u * (row + 1));
  }
  EXPECT_THAT(f.view.edits, testing::ElementsAre("25.0625"));

  // Readings keep the order of the reads: indexes 0 to 39 hold the polled range, 40 and 41 the
  // repeated temperature bytes.
  for (std::size_t i = 0; i < expected_addresses.size(); ++i) {
    EXPECT_EQ(readings.bytes[i], f.controller.memory[expected_addresses[i]]) << i;
    EXPECT_TRUE(readings.answered[i]) << i;
  }
  EXPECT_EQ(TickTemperature(readings), 25.0625);
  EXPECT_TRUE(AllAnswered(readings));
}

TEST(Poll, EditFollowsTheLaterReadsWhenMemoryChangesMidTick) {
  Fixture f;
  f.controller.memory[0x0119] = 0x91;  // 25.0625 during the grid reads
  f.controller.memory[0x011A] = 0x01;
  int served = 0;
  f.controller.after_request = [&served](SimulatedController& board) {
    // The hook runs once a request has been served, so the change comes after the fortieth read
    // and is first seen by the forty-first.
    if (++served == kPolledBytes) {
      board.memory[0x0119] = 0xF8;  // -127.5 for the temperature reads
      board.memory[0x011A] = 0xFF;
    }
  };

  const TickReadings readings = Poll(f.reader, f.view, ",");

  // The repeated reads have slots of their own and do not overwrite the first ones, so the grid
  // keeps 91 and 01 while the edit shows the new value.
  EXPECT_EQ(readings.bytes[0], 0x91);
  EXPECT_EQ(TickTemperature(readings), -127.5);
  EXPECT_EQ(f.view.cells[0].second, "91");
  EXPECT_EQ(f.view.cells[1].second, "01");
  EXPECT_THAT(f.view.edits, testing::ElementsAre("-127,5"));
}

// A tick without a board costs one open: its failure ends the tick's other reads.
TEST(Poll, WithNoBoardShowsFFAndTheLowestTemperatureAfterOneOpen) {
  Fixture f;
  f.controller.present = false;
  const TickReadings readings = Poll(f.reader, f.view, ".");
  // A failed open is not followed by a close.
  EXPECT_THAT(f.driver.calls, testing::ElementsAre(RecordingDriver::OpenCall(kDevicePath)));
  EXPECT_EQ(f.view.cells.size(), 39u);
  for (const auto& [row, text] : f.view.cells) EXPECT_EQ(text, "FF") << row;
  // Unanswered bytes count as FF, and the pair FF, FF decodes to -127.9375.
  EXPECT_THAT(f.view.edits, testing::ElementsAre("-127.9375"));
  EXPECT_THAT(readings.bytes, testing::Each(0xFF));
  EXPECT_THAT(readings.answered, testing::Each(false));
  EXPECT_FALSE(AllAnswered(readings));
}

// A board that answered FF is told apart from one that did not answer, read by read.
TEST(Poll, ReadingsMarkEachReadAnsweredOrNot) {
  Fixture f;
  f.controller.memory.fill(0xFF);
  int served = 0;
  f.controller.after_request = [&served](SimulatedController& board) {
    // The fifth request is still answered; from the sixth on they fail. Memory is all FF, so the
    // bytes look alike on both sides and the answered flags alone show the difference.
    if (++served == 5) board.fail_requests = true;
  };
  const TickReadings readings = Poll(f.reader, f.view, ".");
  for (int i = 0; i < kReadsPerTick; ++i) {
    EXPECT_EQ(readings.bytes[i], 0xFF) << i;
    EXPECT_EQ(readings.answered[i], i < 5) << i;
  }
}

// A board whose requests run into the timeout costs one request per tick: the tick's other reads
// yield FF at once, without opening the device, and the next tick tries again.
TEST(Poll, AStuckBoardCostsOneTimedOutRequestPerTick) {
  Fixture f;
  // A value other than FF, so that a byte reaching the view despite the timeout would be noticed.
  f.controller.memory[0x0119] = 0x91;
  f.controller.stuck = true;
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    f.driver.calls.clear();
    f.view.cells.clear();
    f.view.edits.clear();
    const TickReadings readings = Poll(f.reader, f.view, ".");
    // The board's request count is not reset between ticks, unlike the driver's call list, so it
    // grows by one per tick.
    EXPECT_EQ(f.controller.requests, tick + 1);
    EXPECT_THAT(f.driver.calls,
                testing::ElementsAre(RecordingDriver::OpenCall(kDevicePath), testing::_,
                                     RecordingDriver::CloseCall()));
    ASSERT_EQ(f.view.cells.size(), 39u);
    for (const auto& [row, text] : f.view.cells) EXPECT_EQ(text, "FF") << row;
    EXPECT_THAT(f.view.edits, testing::ElementsAre("-127.9375"));
    EXPECT_THAT(readings.answered, testing::Each(false));
  }
  f.controller.stuck = false;
  Poll(f.reader, f.view, ".");
  // Three timed-out requests, then a full tick of 42: being stuck in one tick leaves nothing
  // behind that would hold back the next.
  EXPECT_EQ(f.controller.requests, 3 + 42);
}

TEST(Poll, ABoardThatStopsAnsweringMidTickIsLeftAloneForTheRestOfIt) {
  Fixture f;
  f.controller.memory.fill(0x33);
  int served = 0;
  f.controller.after_request = [&served](SimulatedController& board) {
    if (++served == 10) board.stuck = true;
  };
  const TickReadings readings = Poll(f.reader, f.view, ".");
  // Ten answered requests and the one that timed out. That one was still opened and closed, hence
  // 33 driver calls.
  EXPECT_EQ(f.controller.requests, 11);
  EXPECT_EQ(f.driver.calls.size(), 3u * 11);
  for (int i = 0; i < kReadsPerTick; ++i) {
    EXPECT_EQ(readings.answered[i], i < 10) << i;
    EXPECT_EQ(readings.bytes[i], i < 10 ? 0x33 : 0xFF) << i;
  }
  EXPECT_EQ(f.view.cells[9].second, "33");
  EXPECT_EQ(f.view.cells[10].second, "FF");
}

// Intervals below 10 ms become 10; from 10 upwards they pass unchanged.
TEST(PollInterval, IsTheFormsIntervalRaisedToTheWindowsTimerMinimum) {
  const std::pair<unsigned, unsigned> cases[] = {
      {0, 10}, {1, 10}, {9, 10}, {10, 10}, {11, 11}, {250, 250}, {60000, 60000}};
  for (const auto& [form, poll] : cases) EXPECT_EQ(PollIntervalMs(form), poll) << form;
  EXPECT_EQ(PollIntervalMs(kFormTimerIntervalMs), 10u);
}

// A request that fails outright costs just its own read, unlike a timeout or a failed open: the
// reads after it still go to the board.
TEST(Poll, OneFailedReadOfFortyTwoMakesThePollUnanswered) {
  // Fails the request of one read and serves the others.
  class FailOneRequest final : public ImmediateDriver {
   public:
    FailOneRequest(HostDriver& inner, int failing) : inner_(inner), failing_(failing) {}
    OpenResult Open(const std::string& path) override { return inner_.Open(path); }
    RequestResult Answer(const VendorRequestRecord& record, OutputBuffer& output) override {
      // Requests are counted from 1, so a failing number of 0 matches none and gives the fully
      // answered case.
      return ++requests_ == failing_ ? RequestResult::kFailed : inner_.Request(record, output);
    }
    void Close() override { inner_.Close(); }

   private:
    HostDriver& inner_;
    const int failing_;
    int requests_ = 0;
  };
  for (const int failing : {0, 1, 40, 42}) {
    SCOPED_TRACE(failing);
    SimulatedController board;
    board.memory[0x0119 + 39] = 0x12;
    FailOneRequest driver(board, failing);
    ControllerReader reader(driver, kDevicePath);
    // Lends just its view; the reads go through the local board and driver.
    Fixture f;
    const TickReadings readings = Poll(reader, f.view, ".");
    EXPECT_EQ(AllAnswered(readings), failing == 0);
    for (int i = 0; i < kReadsPerTick; ++i) EXPECT_EQ(readings.answered[i], i + 1 != failing) << i;
    // Index 39 is the fortieth read, so it turns FF when request 40 fails and otherwise holds the
    // 0x12 stored above.
    EXPECT_EQ(readings.bytes[39], failing == 40 ? 0xFF : 0x12);
  }
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

// A driver whose requests end only when the test says so, served by a simulated board.
class LaterDriver final : public HostDriver {
 public:
  explicit LaterDriver(SimulatedController& board) : board_(board) {}

  OpenResult Open(const std::string& path) override { return board_.Open(path); }
  void Close() override {
    EXPECT_FALSE(in_flight_) << "closed with a request in flight";
    board_.Close();
  }
  // Keeps a copy of the record but only a pointer to the output, so the caller's buffer must live
  // until the request has ended or been cancelled. The board is not asked yet.
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override {
    EXPECT_FALSE(in_flight_);
    record_ = record;
    output_ = &output;
    in_flight_ = true;
    ++started;
  }
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override {
    ++looks;
    // Without a release by Finish the request stays in flight, however often it is looked at.
    if (!in_flight_ || !finish_) return std::nullopt;
    in_flight_ = false;
    // One Finish ends one request; the next one waits for its own.
    finish_ = false;
    return board_.Request(record_, *output_);
  }
  void CancelRequest() override {
    ++cancels;
    in_flight_ = false;
  }

  // The request in flight ends with the board's answer at the next look.
  void Finish() { finish_ = true; }
  bool InFlight() const { return in_flight_; }

  int started = 0, looks = 0, cancels = 0;

 private:
  SimulatedController& board_;
  VendorRequestRecord record_;
  OutputBuffer* output_ = nullptr;
  bool in_flight_ = false, finish_ = false;
};

struct RecordingViewOnly final : public PollView {
  void SetCellText(int row, std::string_view text) override {
    cells.emplace_back(row, std::string(text));
  }
  void SetEditText(std::string_view text) override { edits.emplace_back(text); }
  std::vector<std::pair<int, std::string>> cells;
  std::vector<std::string> edits;
};

// The window's tick: one read in flight at a time, each started when the one before has ended, in
// the order and with the values of the waiting tick; nothing goes on while the driver has not
// ended the read.
TEST(TickRun, ReadsOneAtATimeAsTheDriverEndsThem) {
  SimulatedController board;
  for (int i = 0; i < kPolledBytes; ++i) board.memory[0x0119 + i] = static_cast<std::uint8_t>(i);
  board.memory[0x0119] = 0x91;
  board.memory[0x011A] = 0x01;
  LaterDriver driver(board);
  ControllerReader reader(driver, kDevicePath);
  RecordingViewOnly view;
  TickRun run(reader, view);

  // False means the tick is not over: Start has begun the first read and returned without waiting
  // for it.
  EXPECT_FALSE(run.Start("."));
  EXPECT_TRUE(run.Running());
  for (int read = 0; read < kReadsPerTick; ++read) {
    SCOPED_TRACE(read);
    EXPECT_EQ(driver.started, read + 1);
    EXPECT_FALSE(run.Continue());  // not ended yet: nothing moves
    EXPECT_EQ(driver.started, read + 1);
    // After n ended reads n cells are set, up to 39; the fortieth read and the two temperature
    // reads add none.
    EXPECT_EQ(view.cells.size(), static_cast<std::size_t>(std::min(read, kGridRows)));
    driver.Finish();
    // One Continue takes in the ended read and starts the next, so the loop finds started one
    // higher on its next round. It returns true for the forty-second read alone.
    EXPECT_EQ(run.Continue(), read == kReadsPerTick - 1);
  }
  EXPECT_FALSE(run.Running());
  // The end of a tick is reported once; with no tick running, Continue returns false again.
  EXPECT_FALSE(run.Continue());
  ASSERT_EQ(view.cells.size(), 39u);
  for (int row = 0; row < kGridRows; ++row) {
    EXPECT_EQ(view.cells[row], std::make_pair(row, CellText(board.memory[0x0119 + row])));
  }
  EXPECT_THAT(view.edits, testing::ElementsAre("25.0625"));
  EXPECT_TRUE(AllAnswered(run.Readings()));
  EXPECT_EQ(run.Readings().bytes[kPolledBytes], 0x91);
  EXPECT_EQ(run.Readings().bytes[kPolledBytes + 1], 0x01);
}

// A close during a tick cancels the read in flight and closes the device; the next tick starts
// afresh.
TEST(TickRun, CancelEndsTheReadInFlight) {
  SimulatedController board;
  LaterDriver driver(board);
  ControllerReader reader(driver, kDevicePath);
  RecordingViewOnly view;
  TickRun run(reader, view);
  EXPECT_FALSE(run.Start("."));
  driver.Finish();
  // Takes in the first read and starts the second, which is the one cancelled below.
  EXPECT_FALSE(run.Continue());
  ASSERT_TRUE(driver.InFlight());
  run.Cancel();
  EXPECT_EQ(driver.cancels, 1);
  EXPECT_FALSE(run.Running());
  // Opens the board directly, past the driver, to see whether the cancelled read gave the device
  // back; the Close after it restores that state for the next tick.
  EXPECT_EQ(board.Open(kDevicePath), OpenResult::kOpened) << "the device was left open";
  board.Close();
  run.Cancel();  // nothing in flight: nothing to cancel
  EXPECT_EQ(driver.cancels, 1);
  EXPECT_FALSE(run.Start("."));
  // Two reads before the cancel and the first of the new tick.
  EXPECT_EQ(driver.started, 3);
}

}  // namespace
}  // namespace wiremon
