#include "firmware_image.h"

#include <algorithm>
#include <cstdio>

#include "byte_source.h"
#include "conversion.h"
#include "failure.h"
#include "iic_format.h"
#include "memory_image.h"

namespace wiremon {
namespace {

constexpr std::uint32_t kAddressSpace = 0x10000;

std::string Hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

constexpr InputKind kKinds[] = {InputKind::HEX, InputKind::BIX, InputKind::IIC};

// A format that the caller names, or the one the image's content tells; `kind` is set to the one
// read.
std::optional<Failure> Load(ByteSource& file, std::optional<ImageFormat> format, MemoryImage& image,
                            FirmwareImage& firmware, InputKind& kind) {
  ReplaySource source(file, kLongestDetection);
  SourceFacts facts;
  kind = format ? kKinds[static_cast<int>(*format)] : InputKind::HEX;
  const auto failure = format ? load_source(source, kind, image, facts)
                              : load_by_content(source, image, facts, kind);
  if (failure) return failure;
  if (kind == InputKind::IIC) firmware.prom_type = facts.iic.first_byte;
  if (kind != InputKind::BIX) return std::nullopt;
  char more;
  const std::optional<std::size_t> rest = source.read(&more, 1);
  if (!rest) return Failure{kCannotReadInput, {}, {}};
  if (*rest != 0) {
    return Failure{.message = "BIX image longer than 64 KiB.",
                   .place = "offset 0x10000",
                   .detail = "a byte past the controller's address space"};
  }
  return std::nullopt;
}

}  // namespace

std::variant<FirmwareImage, std::string> ReadFirmwareImage(const ImageInput& input,
                                                           AddressRange range) {
  MemoryImage memory(kAddressSpace);
  FirmwareImage image;
  std::optional<Failure> failure;
  InputKind kind = InputKind::HEX;
  if (input.bytes) {
    MemorySource source(*input.bytes);
    failure = Load(source, input.format, memory, image, kind);
  } else {
    FileSource source;
    if (!source.open(input.name)) {
      return "wiremon: cannot open the image '" + input.name + "'\n";
    }
    failure = Load(source, input.format, memory, image, kind);
  }
  if (failure) return failure_text(*failure, input.name);

  // A BIX image fills every address from 0 for its length, 64 KiB unless imgpack was told a size:
  // one longer than the range is refused as a whole, with the two ways out.
  if (kind == InputKind::BIX && range.first == 0) {
    const auto length = static_cast<std::uint32_t>(
        std::count_if(memory.present.begin(), memory.present.end(), [](auto p) { return p != 0; }));
    if (length > range.last + 1u) {
      return "wiremon: '" + input.name + "' is a BIX image of " + std::to_string(length) +
             " bytes, more than the loadable range " + Hex4(range.first) + "-" + Hex4(range.last) +
             " holds; nothing was sent: write it with imgpack -M " + Hex4(range.last + 1u) +
             ", or give --range\n";
    }
  }

  // for_each_segment cuts runs at kMaxRunLength; neighbouring pieces join again here.
  std::optional<std::string> outside;
  for_each_segment(memory, [&](std::uint32_t start, std::uint32_t length) {
    if (outside) return;
    const std::uint32_t end = start + length - 1;
    if (start < range.first || end > range.last) {
      const std::uint32_t first_outside =
          start < range.first ? start : std::max(start, range.last + 1u);
      outside = "wiremon: '" + input.name + "' holds a byte at " + Hex4(first_outside) +
                ", outside the loadable range " + Hex4(range.first) + "-" + Hex4(range.last) +
                "; nothing was sent\n";
      return;
    }
    const auto from = memory.data.begin() + start;
    if (!image.runs.empty() &&
        image.runs.back().address + image.runs.back().bytes.size() == start) {
      image.runs.back().bytes.insert(image.runs.back().bytes.end(), from, from + length);
    } else {
      image.runs.push_back({static_cast<std::uint16_t>(start), {from, from + length}});
    }
  });
  if (outside) return *outside;
  if (image.runs.empty()) return "wiremon: '" + input.name + "' holds no bytes to load\n";
  return image;
}

}  // namespace wiremon
