// The board that every double answers from, on its own: what the tests through the doubles rely on.
#include "simulated_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace wiremon {
namespace {

using Memory = std::array<std::uint8_t, kBoardMemorySize>;

TEST(SimulatedBoard, ReadsBackWhatWasWrittenUpToTheLastByteTheCpuControlRegistersAlike) {
  // At 0xFFFE the two bytes end exactly at the end of memory, the furthest a request may reach.
  // The two control registers are in the list because they must store and return bytes like other
  // memory.
  for (const std::uint16_t address : {0x0000, 0x7F92, 0xE600, 0xFFFE}) {
    SCOPED_TRACE(address);
    Memory memory{};
    const SimulatedBoard board{memory};
    std::array<std::uint8_t, 2> written{0x01, 0xA5};
    ASSERT_TRUE(board.Serve(0xA0, address, BoardAccess::kWrite, written));
    EXPECT_EQ(memory[address], 0x01);
    EXPECT_EQ(memory[address + 1], 0xA5);
    // With memory zeroed first and two nonzero bytes written, any other byte touched would lower
    // this count.
    EXPECT_EQ(std::ranges::count(memory, 0), kBoardMemorySize - 2);
    std::array<std::uint8_t, 2> read{};
    ASSERT_TRUE(board.Serve(0xA0, address, BoardAccess::kRead, read));
    EXPECT_EQ(read, written);
  }
}

// The first two cases have a wrong request code at a good address, the last two the right code but
// one byte too many: 0xFFFF + 2 and 0xFFF0 + 17 are both 0x10001. Memory and data hold different
// patterns, so a partial copy in either direction would show.
TEST(SimulatedBoard, RefusesAnotherRequestAndBytesPastTheEndMovingNothing) {
  const struct {
    std::uint8_t request;
    std::uint16_t address;
    std::size_t length;
  } cases[] = {{0xA1, 0x0100, 1}, {0x00, 0x0100, 1}, {0xA0, 0xFFFF, 2}, {0xA0, 0xFFF0, 17}};
  for (const auto& c : cases) {
    for (const BoardAccess access : {BoardAccess::kRead, BoardAccess::kWrite}) {
      SCOPED_TRACE(testing::Message() << int{c.request} << ' ' << c.address << ' ' << c.length);
      Memory memory;
      memory.fill(0x5A);
      std::vector<std::uint8_t> data(c.length, 0xC3);
      EXPECT_FALSE(SimulatedBoard{memory}.Serve(c.request, c.address, access, data));
      EXPECT_EQ(std::ranges::count(memory, 0x5A), kBoardMemorySize);
      EXPECT_EQ(std::ranges::count(data, 0xC3), c.length);
    }
  }
}

// The fault acts only on a write that covers its address. The first two cases sit on the first and
// last byte written, where 0x10 becomes 0x11 and 0x40 becomes 0x41; the other two lie just outside
// on either side.
TEST(SimulatedBoard, StoresTheByteAtTheCorruptAddressWithItsLowestBitFlipped) {
  const struct {
    std::uint16_t corrupt;
    std::array<std::uint8_t, 4> stored;  // at 0x0100, where 10 20 30 40 is written
  } cases[] = {{0x0100, {0x11, 0x20, 0x30, 0x40}},
               {0x0103, {0x10, 0x20, 0x30, 0x41}},
               {0x0104, {0x10, 0x20, 0x30, 0x40}},
               {0x00FF, {0x10, 0x20, 0x30, 0x40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corrupt);
    Memory memory{};
    const SimulatedBoard board{memory, c.corrupt};
    std::array<std::uint8_t, 4> written{0x10, 0x20, 0x30, 0x40};
    ASSERT_TRUE(board.Serve(0xA0, 0x0100, BoardAccess::kWrite, written));
    EXPECT_TRUE(std::ranges::equal(std::span(memory).subspan(0x0100, 4), c.stored));
    // Both neighbours stay zero, even when one of them is the corrupt address: it is not flipped
    // by a write that passes it by.
    EXPECT_EQ(memory[0x00FF], 0x00);
    EXPECT_EQ(memory[0x0104], 0x00);
  }
}

}  // namespace
}  // namespace wiremon
