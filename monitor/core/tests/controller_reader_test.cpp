#include "controller_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulated_controller.h"

namespace wiremon {
namespace {

using ::testing::ElementsAre;
using Call = RecordingDriver::Call;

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
    EXPECT_EQ(board.reader.ReadControllerByte(0x011A), 0x42) << int{second};
  }
}

TEST(ReadControllerByte, WithNoDeviceSendsNothingAndYieldsFF) {
  Board board;
  board.controller.present = false;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_THAT(board.driver.calls, ElementsAre(RecordingDriver::OpenCall(kDevicePath)));
}

TEST(ReadControllerByte, FailedRequestStillClosesAndYieldsFF) {
  Board board;
  board.controller.fail_requests = true;
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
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
  board.driver.calls.clear();
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_EQ(board.driver.calls.size(), 3u);  // open, request, close
  board.controller.stuck = false;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(board.reader.Read(0x0119), std::nullopt);
  EXPECT_EQ(board.driver.calls.size(), 3u);

  board.reader.BeginTick();
  EXPECT_EQ(board.reader.ReadControllerByte(0x0119), 0x07);
  EXPECT_EQ(board.driver.calls.size(), 6u);
}

}  // namespace
}  // namespace wiremon
