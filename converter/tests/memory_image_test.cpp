/*
 * Checks how the present flags of a memory image are cut into the blocks that become load records.
 * with_present builds an image from ranges, and walk collects the blocks that for_each_segment
 * reports, so a case reads as ranges in, blocks out. The last test checks the two steps
 * seek_present and run_length directly.
 */
#include "memory_image.h"

#include <gtest/gtest.h>

#include <utility>

using namespace imgpack;

namespace {

using Blocks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

MemoryImage with_present(std::uint32_t memsize, const Blocks& ranges) {
  MemoryImage image(memsize);
  for (const auto& [start, length] : ranges) {
    // The ranges are not checked here: start + length must stay within memsize.
    for (std::uint32_t a = start; a < start + length; ++a) image.present[a] = 1;
  }
  return image;
}

Blocks walk(const MemoryImage& image) {
  Blocks blocks;
  for_each_segment(image, [&](std::uint32_t s, std::uint32_t n) { blocks.emplace_back(s, n); });
  return blocks;
}

TEST(SegmentWalk, CutsRunsAtAbsentBytesAtTheCapAndAtTheEnd) {
  const struct {
    const char* name;
    std::uint32_t memsize;
    Blocks present;
    Blocks blocks;
  } cases[] = {
      {"empty image", 0, {}, {}},
      {"nothing present", 0x100, {}, {}},
      {"two runs", 0x10000, {{0x10, 16}, {0x30, 16}}, {{0x10, 16}, {0x30, 16}}},
      {"absent byte between", 0x10000, {{0x10, 1}, {0x12, 1}}, {{0x10, 1}, {0x12, 1}}},
      {"2000 bytes", 0x10000, {{0, 2000}}, {{0, 1023}, {1023, 977}}},
      {"2048 bytes", 0x10000, {{0, 2048}}, {{0, 1023}, {1023, 1023}, {2046, 2}}},
      {"exactly the cap", 0x10000, {{5, 1023}}, {{5, 1023}}},
      {"run to the last address", 0x100, {{0xF0, 16}}, {{0xF0, 16}}},
      {"last address alone", 0x10000, {{0xFFFF, 1}}, {{0xFFFF, 1}}},
      {"whole image", 0x10000, {{0, 0x10000}}, [] {
         Blocks b;
         // The last block starts at 64 * 1023 = 0xFFC0, where min cuts it to the 64 bytes left.
         for (std::uint32_t s = 0; s < 0x10000; s += 1023) b.emplace_back(s, std::min(1023u, 0x10000 - s));
         return b;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(walk(with_present(c.memsize, c.present)), c.blocks) << c.name;
}

TEST(SeekPresent, StopsAtMemsizeWhenNothingIsLeft) {
  const MemoryImage image = with_present(0x100, {{0xFF, 1}});
  // Starting at memsize, one past the last address, is allowed and leaves the position there.
  std::uint32_t position = 0x100;
  EXPECT_FALSE(seek_present(image, position));
  EXPECT_EQ(position, 0x100u);
  position = 0;
  EXPECT_TRUE(seek_present(image, position));
  EXPECT_EQ(position, 0xFFu);
  EXPECT_EQ(run_length(image, 0xFF), 1u);
  // An absent start gives a run of length 0.
  EXPECT_EQ(run_length(image, 0x10), 0u);
}

}  // namespace
