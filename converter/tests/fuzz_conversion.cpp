// libFuzzer target: one whole conversion in memory from arbitrary input. The first two bytes pick
// the options (input kind HEX, BIX or IIC, output kind, memory size, PROM type); the rest is the
// source file. An output that does not read back as the loaded image stops the run like a crash.
// Memory sizes lean towards small images, whose runs are quick: only the last three of the
// sixteen, picked by setting all four of their bits, are 8 KiB and more.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "output_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr std::uint32_t kMemsizes[] = {0x100,  0,     1,  0x200, 0x40,  0x3FF,
                                                1024,   1023,  0x401, 17, 2,     0x800,
                                                0x100,  0x2000, 0xFFFF, 0x10000};
  static constexpr std::uint8_t kFirstBytes[] = {0xB2, 0xB6, 0xC2, 0xB0, 0xB4, 0xC0, 0xB8, 0x00};
  const std::uint8_t pick = data[0];
  const std::uint8_t pick2 = data[1];

  ConversionOptions options;
  options.input_kind = (pick2 & 0x08)  ? InputKind::IIC
                       : (pick & 0x01) ? InputKind::BIX
                                       : InputKind::HEX;
  options.output_kind = static_cast<OutputKind>(((pick >> 1) & 0x03) % 3);
  const unsigned size_index = ((pick >> 3) & 0x07) | ((pick2 & 0x04) << 1);
  options.memsize = kMemsizes[size_index];
  options.first_byte = kFirstBytes[(pick >> 6) | ((pick2 & 0x01) << 2)];
  options.bootload = (pick2 & 0x02) != 0;
  options.source_name = "fuzz.hex";
  options.output_name = "fuzz.out";

  // An image per size, kept from run to run and reset to what a new image holds: new ones would
  // be fresh memory (page faults) on every run.
  static std::vector<MemoryImage> images(std::begin(kMemsizes), std::end(kMemsizes));
  MemoryImage& image = images[size_index];
  if (image.size() > 0) {
    std::memset(image.data.data(), 0xAA, image.size());
    std::memset(image.present.data(), 0, image.size());
  }

  const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto read = read_image(file, {.form = options.input_kind, .size = options.memsize});
  const auto* loaded = std::get_if<Image>(&read);
  if (loaded == nullptr) return 0;
  for (const Run& run : loaded->runs) {
    std::memcpy(image.data.data() + run.address, run.bytes.data(), run.bytes.size());
    std::memset(image.present.data() + run.address, 1, run.bytes.size());
  }
  const auto written = write_output(options, *loaded, DateTimeText{"date", "time"});
  const auto* out = std::get_if<Output>(&written);
  if (out == nullptr) return 0;
  const RunCounters counters{out->bytes_written, out->code_bytes};
  if (const auto fault = check_output(options, image, out->bytes, counters)) {
    std::fprintf(stderr, "output property broken: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
