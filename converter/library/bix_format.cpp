#include "bix_format.h"

#include <algorithm>

namespace imgpack {

std::optional<Failure> load_bix(ByteSource& source, MemoryImage& image) {
  std::size_t m = 0;
  while (m < image.size()) {
    const auto got = source.read(reinterpret_cast<char*>(image.data.data()) + m, image.size() - m);
    if (!got) return Failure{kCannotReadInput, {}, {}};
    if (*got == 0) break;
    m += *got;
  }
  std::fill_n(image.present.begin(), m, 1);
  return std::nullopt;
}

void write_bix(std::string& out, const MemoryImage& image, RunCounters& counters) {
  // As characters in one piece: appending from the byte vector's iterators copies byte by byte.
  out.append(reinterpret_cast<const char*>(image.data.data()), image.size());
  counters.bytes_written = static_cast<std::int32_t>(image.size());
}

}  // namespace imgpack
