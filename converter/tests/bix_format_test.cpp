/*
 * Loads raw bytes through load_bix from an endless, a short-reading and a failing source, checking
 * that it stops at the image's size, joins partial reads and passes on a read failure.
 */
#include "bix_format.h"

#include <gtest/gtest.h>

#include "test_sources.h"

using namespace imgpack;

namespace {

TEST(LoadBix, ReadsMemsizeBytesOfAnEndlessSourceAndNoMore) {
  for (std::uint32_t memsize : {0x100u, 0u, 1u, 0x10000u}) {
    EndlessSource zeros('\0');
    MemoryImage image(memsize);
    ASSERT_FALSE(load_bix(zeros, image));
    EXPECT_EQ(zeros.handed_out, memsize);
    EXPECT_EQ(std::count(image.present.begin(), image.present.end(), 1), memsize);
    // A new image is filled with 0xAA, so memsize zeros in data mean that each byte was
    // overwritten.
    EXPECT_EQ(std::count(image.data.begin(), image.data.end(), 0), memsize);
  }
}

TEST(LoadBix, GathersShortReadsAndLeavesTheRestAbsent) {
  const std::string bytes = "\x0d\x0a\x1a\xaa\x01\x02\x03\x04\x05\x06";
  // At most 3 bytes a read: ten bytes take four reads.
  MemorySource source(bytes, 3);
  MemoryImage image(0x100);
  ASSERT_FALSE(load_bix(source, image));
  EXPECT_EQ(std::string(image.data.begin(), image.data.begin() + 10), bytes);
  EXPECT_EQ(std::count(image.present.begin(), image.present.end(), 1), 10);
  EXPECT_EQ(image.present[10], 0);
  EXPECT_EQ(image.data[10], 0xAA);
}

TEST(LoadBix, AFailedReadEndsTheRun) {
  FailingAfter source("\x01\x02", 1);
  MemoryImage image(0x100);
  const auto failure = load_bix(source, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Unable to read input file.");
}

}  // namespace
