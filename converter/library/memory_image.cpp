/*
 * Finds the blocks of present bytes for the segment walk, which alternates the two functions:
 * seek_present gives a start, run_length its length.
 */
#include "memory_image.h"

#include <algorithm>

namespace imgpack {

bool seek_present(const MemoryImage& image, std::uint32_t& position) {
  const auto begin = image.present.begin();
  const auto end = image.present.end();
  if (position >= image.size()) {
    position = image.size();
    return false;
  }
  position = static_cast<std::uint32_t>(
      std::find_if(begin + position, end, [](std::uint8_t flag) { return flag != 0; }) - begin);
  return position < image.size();
}

std::uint32_t run_length(const MemoryImage& image, std::uint32_t start) {
  // The cap splits long stretches: 1500 present bytes from address 0 give 1023, then 477 from
  // address 1023.
  const std::uint32_t limit = std::min(image.size(), start + kMaxRunLength);
  std::uint32_t end = start;
  while (end < limit && image.present[end] != 0) ++end;
  return end - start;
}

}  // namespace imgpack
