// A tick of a watch list against the simulated board: the pieces it asks for and what a failure
// leaves unanswered.

#include "watch_read.h"

#include <gtest/gtest.h>

#include "simulated_controller.h"

namespace wiremon {
namespace {

using B = std::vector<std::uint8_t>;

// t covers 0x1802-0x1803 and b 0x1804-0x1806, so they touch and make one run of five bytes; far
// lies apart and needs a request of its own.
const std::vector<WatchedValue> kValues = {
    {.name = "t", .address = 0x1802, .size = 2, .type = ValueType::kU16},
    {.name = "b", .address = 0x1804, .size = 3},
    {.name = "far", .address = 0x2000, .size = 1}};

SimulatedController Board(std::size_t max_piece) {
  SimulatedController board;
  for (std::size_t address = 0; address < board.memory.size(); ++address) {
    // A byte holds the low byte of its own address, so an expected reading can be told from the
    // address: 0x1804 reads 0x04 and 0x2000 reads 0x00.
    board.memory[address] = static_cast<std::uint8_t>(address);
  }
  board.max_piece = max_piece;
  return board;
}

TEST(ReadWatch, OneRequestPerRunWhereTheDriverMovesPiecesAByteAEachOtherwise) {
  SimulatedController pieces = Board(64);
  EXPECT_EQ(ReadWatch(pieces, "board", kValues),
            (WatchReadings{B{0x02, 0x03}, B{0x04, 0x05, 0x06}, B{0x00}}));
  EXPECT_EQ(pieces.requests, 2);
  SimulatedController bytes = Board(1);
  EXPECT_EQ(ReadWatch(bytes, "board", kValues),
            (WatchReadings{B{0x02, 0x03}, B{0x04, 0x05, 0x06}, B{0x00}}));
  // A byte a request costs 2 + 3 + 1 requests for the same readings.
  EXPECT_EQ(bytes.requests, 6);
}

TEST(ReadWatch, AFailedPieceLeavesItsValuesUnansweredATimeoutTheRestOfTheTick) {
  SimulatedController lost = Board(64);
  // Losing the run that t and b share leaves both unanswered, while far still comes from the next
  // request.
  lost.lost_requests = {1};
  EXPECT_EQ(ReadWatch(lost, "board", kValues), (WatchReadings{std::nullopt, std::nullopt, B{0}}));
  SimulatedController stuck = Board(64);
  stuck.stuck = true;
  EXPECT_EQ(ReadWatch(stuck, "board", kValues),
            (WatchReadings{std::nullopt, std::nullopt, std::nullopt}));
  // After the run of t and b has timed out, far is not asked for.
  EXPECT_EQ(stuck.requests, 1);
  SimulatedController absent = Board(64);
  absent.present = false;
  EXPECT_EQ(ReadWatch(absent, "board", kValues),
            (WatchReadings{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(absent.requests, 0);
}

}  // namespace
}  // namespace wiremon
