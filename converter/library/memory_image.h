// The converter's model of controller code memory: a byte per address and a presence flag that
// tells whether the input supplied it. Loaders fill both; writers visit present bytes only through
// for_each_segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgpack {

struct MemoryImage {
  explicit MemoryImage(std::uint32_t memsize) : data(memsize, 0xAA), present(memsize, 0) {}

  std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }

  std::vector<std::uint8_t> data;     // 0xAA where no loader stored a byte
  std::vector<std::uint8_t> present;  // 1 where a loader stored a byte, 0 elsewhere
};

// Counts that a writer adds to.
struct RunCounters {
  std::int32_t bytes_written = 0;
  std::int32_t code_bytes = 0;
};

// Longest block the segment walk yields: ten bits of length in an IIC load record.
constexpr std::uint32_t kMaxRunLength = 1023;

// Moves position (<= size on entry) to the nearest present byte at or after it. Returns false, with
// position == size, when none is left.
bool seek_present(const MemoryImage& image, std::uint32_t& position);

// Consecutive present bytes from start (< size): 0 when start is absent, else 1 to kMaxRunLength,
// never past the end of the image.
std::uint32_t run_length(const MemoryImage& image, std::uint32_t start);

// The segment walk: calls visit(start, length) for each block of present bytes in ascending order.
// Blocks never overlap, hold 1 to kMaxRunLength bytes, and together cover every present byte.
template <typename Visit>
void for_each_segment(const MemoryImage& image, Visit&& visit) {
  std::uint32_t position = 0;
  while (seek_present(image, position)) {
    const std::uint32_t length = run_length(image, position);
    visit(position, length);
    position += length;
  }
}

}  // namespace imgpack
