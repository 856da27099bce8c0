/*
 * Checks how a ControllerReader gets a byte from the board: one open, one request and one close
 * for a read. In most tests a RecordingDriver stands between the reader and a simulated
 * controller, so the calls can be compared with an exact list while flags on the controller bring
 * about the failures. A read without an answer gives 0xFF from ReadControllerByte and nullopt from
 * Read. After a failed open or a timeout the reader leaves the device alone until BeginTick is
 * called.
 */
#include "controller_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "simulated_controller.h"

namespace wiremon {
namespace {

using ::testing::ElementsAre;
using Call = RecordingDriver::Call;

// Order matters: driver is built on controller and reader on driver, so each must be declared
// after the one it uses, and is destroyed before it.
struct Board {
  SimulatedController controller;
  RecordingDriver driver{controller};
  ControllerReader reader{driver, kDevicePath};
};

struct RecordCase {
  std::uint16_t address;
  std::array<std::uint8_t, kEncodedRecordSize> record;
};

TEST(ReadControllerByte, SendsOneReadRecordBetweenOneOpenAndOneClose) {
  // The address sits in the third and fourth bytes, low byte first: 0x0119 is sent as 0x19, 0x01.
  // The other bytes are the same for all four addresses, including the two ends of the range.
  const RecordCase cases[] = {
      {0x0119, {0xA0, 0x00, 0x19, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {0x0140, {0xA0, 0x00, 0x40, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {0x0000, {0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {0xFFFF, {0xA0, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.address);
    Board board;
    board.controller.memory[c.address] = 0x3C;
    EXPECT_EQ(board.reader.ReadControllerByte(c.address), 0x3C);
    // ElementsAre demands these calls in this order and no others, so a second open or a repeated
    // request would fail.
    EXPECT_THAT(board.driver.calls, ElementsAre(Call{Call::Kind::kOpen, "\\\\.\\korvo-0", {}},
                                                RecordingDriver::RequestCall(c.record),
                                                RecordingDriver::CloseCall()));
  }
}

TEST(ReadControllerByte, ResultIsTheFirstOutputByteWhateverTheSecondHolds) {
  for (const std::uint8_t second : {0x00, 0x12, 0xFF}) {
    Board board;
    board.controller.memory[0x011A] = 0x42;
    board.controller.second_output_byte = second;
    // The cast makes a failure print the byte as a number and not as a character.
    EXPECT_EQ(board.reader.ReadControllerByte(0x011A), 0x42) << int{second};
  }
}

TEST(ReadControllerByte, WithNoDeviceSendsNothingAndYieldsFF) {
  Board board;
  board.controller.present = false;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  // A failed open is the only call: nothing was opened, so there is nothing to close.
  EXPECT_THAT(board.driver.calls, ElementsAre(RecordingDriver::OpenCall(kDevicePath)));
}

// A driver that names the board it opened.
class NamingDriver final : public ImmediateDriver {
 public:
  // Keeps a reference, so the inner driver must outlive this one.
  explicit NamingDriver(HostDriver& inner) : inner_(inner) {}
  OpenResult Open(const std::string& path) override { return inner_.Open(path); }
  [[nodiscard]] RequestResult Answer(const VendorRequestRecord& record,
                                     OutputBuffer& output) override {
    return inner_.Request(record, output);
  }
  void Close() override { inner_.Close(); }
  // Names the board even after a failed open, so the reader itself has to leave it out of LastOpen
  // then.
  std::optional<AttachedBoard> OpenedBoard() const override { return board; }

  AttachedBoard board{.id = korvo::UsbId{0x0547, 0x2131}, .place = "001:004"};

 private:
  HostDriver& inner_;
};

TEST(ControllerReader, KeepsWhatTheLastOpenFoundAndTheBoardItOpened) {
  SimulatedController controller;
  NamingDriver driver(controller);
  ControllerReader reader(driver, kDevicePath);
  // Before the first read there was no open to report.
  EXPECT_EQ(reader.LastOpen(), std::nullopt);

  reader.BeginTick();
  reader.ReadControllerByte(0x0119);
  EXPECT_EQ(reader.LastOpen(), (OpenedDevice{OpenResult::kOpened, driver.board}));

  const std::pair<std::function<void()>, OpenResult> failures[] = {
      {[&] { controller.refused = true; }, OpenResult::kRefused},
      {[&] { controller.present = false; }, OpenResult::kAbsent}};
  for (const auto& [fail, result] : failures) {
    // Both flags are reset first, so that a round fails for its own reason and not for the one
    // before.
    controller.refused = false;
    controller.present = true;
    fail();
    // Needed to get a new open: the refusal of the first round would otherwise stand, and the
    // second would never find the board absent.
    reader.BeginTick();
    reader.ReadControllerByte(0x0119);
    EXPECT_EQ(reader.LastOpen(), (OpenedDevice{result, {}}));
    // The board returns within the tick: no further open, so the failure stands.
    controller.refused = false;
    controller.present = true;
    reader.ReadControllerByte(0x011A);
    EXPECT_EQ(reader.LastOpen(), (OpenedDevice{result, {}}));
  }

  // A driver that cannot name the board: its device path.
  SimulatedController plain;
  ControllerReader plain_reader(plain, kDevicePath);
  plain_reader.ReadControllerByte(0x0119);
  EXPECT_EQ(
      plain_reader.LastOpen(),
      (OpenedDevice{OpenResult::kOpened, AttachedBoard{.id = std::nullopt, .place = kDevicePath}}));
}

TEST(ReadControllerByte, FailedRequestStillClosesAndYieldsFF) {
  Board board;
  board.controller.fail_requests = true;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  // Open, request and close: the close must come although the request failed.
  ASSERT_EQ(board.driver.calls.size(), 3u);
  EXPECT_EQ(board.driver.calls.back(), RecordingDriver::CloseCall());
  // The board is usable again by the next read: nothing was left open.
  board.controller.fail_requests = false;
  board.controller.memory[0x0119] = 0x07;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0x07);
}

TEST(ReadControllerByte, UsesTheDevicePathGivenAtStart) {
  SimulatedController controller;
  RecordingDriver driver(controller);
  ControllerReader reader(driver, R"(\\.\korvo-3)");
  reader.ReadControllerByte(0x0119);
  ASSERT_FALSE(driver.calls.empty());
  EXPECT_EQ(driver.calls.front().path, R"(\\.\korvo-3)");
}

TEST(ReadControllerByte, ReadTellsAnAnsweredFFFromNoAnswer) {
  // The three states come in this order because a failed open shuts out the rest of the tick, so
  // the absent device has to be last.
  Board board;
  board.controller.memory[0x0119] = 0xFF;
  EXPECT_EQ(board.reader.Read(0x0119), std::optional<std::uint8_t>(0xFF));
  board.controller.fail_requests = true;
  EXPECT_EQ(board.reader.Read(0x0119), std::nullopt);
  board.controller.present = false;
  EXPECT_EQ(board.reader.Read(0x0119), std::nullopt);
}

// A failed request leaves the next read of the tick alone; a timed-out one makes the device count
// as gone, without an open, until the next tick.
TEST(ReadControllerByte, AfterATimeoutTheTicksFurtherReadsYieldFFWithoutTouchingTheDevice) {
  Board board;
  board.controller.memory[0x0119] = 0x07;
  board.controller.fail_requests = true;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  board.controller.fail_requests = false;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0x07);

  board.controller.stuck = true;
  // Emptied so that the counts below start with the timed-out read.
  board.driver.calls.clear();
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_EQ(board.driver.calls.size(), 3u);  // open, request, close
  board.controller.stuck = false;
  // The controller answers again by now, so nullopt and the unchanged count show that the reader
  // did not even try to open it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(board.reader.Read(0x0119), std::nullopt);
  EXPECT_EQ(board.driver.calls.size(), 3u);

  board.reader.BeginTick();
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0x07);
  // The three earlier calls and three more for the read in the new tick.
  EXPECT_EQ(board.driver.calls.size(), 6u);
}

}  // namespace
}  // namespace wiremon
