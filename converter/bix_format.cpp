/*
 * Copies raw bytes between a file and the memory image with no parsing, so no content of the input
 * is refused.
 */
#include "bix_format.h"

#include <algorithm>

void load_bix(std::string_view file, MemoryImage& image) {
  const std::size_t m = std::min<std::size_t>(file.size(), image.size());
  std::copy_n(file.begin(), m, image.data.begin());
  std::fill_n(image.present.begin(), m, 1);
}

void write_bix(std::string& out, const MemoryImage& image, RunCounters& counters) {
  out.append(image.data.begin(), image.data.end());
  counters.bytes_written = static_cast<std::int32_t>(image.size());
}
