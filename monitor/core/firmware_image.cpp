/*
 * Reads an image through imgpack, checks it against the loadable range and yields either runs
 * ready for LoadFirmware or a finished error text. The bytes come from memory or from the named
 * file, and both ways share the same settings and checks. One byte outside the range refuses the
 * whole image, so a caller never gets part of one.
 */
#include "firmware_image.h"

#include <algorithm>
#include <cstdio>

#include "imgpack.h"

namespace wiremon {
namespace {

constexpr std::uint32_t kAddressSpace = 0x10000;

std::string Hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
  return text;
}

// Indexed by the value of ImageFormat, so the order must stay that of the enum: kHex, kBix, kIic.
constexpr imgpack::InputKind kKinds[] = {imgpack::InputKind::HEX, imgpack::InputKind::BIX,
                                         imgpack::InputKind::IIC};

}  // namespace

std::variant<FirmwareImage, std::string> ReadFirmwareImage(const ImageInput& input,
                                                           AddressRange range) {
  const imgpack::ReadSettings settings{
      .form = input.format ? std::optional(kKinds[static_cast<int>(*input.format)]) : std::nullopt,
      .size = kAddressSpace,
      .whole_bix = true};
  auto read = input.bytes ? imgpack::read_image(*input.bytes, settings)
                          : imgpack::read_image_file(input.name, settings);
  if (const auto* failure = std::get_if<imgpack::Failure>(&read)) {
    if (failure->message == imgpack::kCannotOpenInput) {
      return "wiremon: cannot open the image '" + input.name + "'\n";
    }
    return imgpack::failure_text(*failure, input.name);
  }
  const imgpack::Image& read_image = std::get<imgpack::Image>(read);
  FirmwareImage image;
  if (read_image.form == imgpack::InputKind::IIC) image.prom_type = read_image.iic.first_byte;

  // A BIX image fills every address from 0 for its length, 64 KiB unless imgpack was told a size:
  // one longer than the range is refused as a whole, with the two ways out.
  if (read_image.form == imgpack::InputKind::BIX && range.first == 0) {
    std::uint32_t length = 0;
    for (const imgpack::Run& run : read_image.runs) length += run.bytes.size();
    // Addresses are inclusive, so a range ending at 0x1FFF holds 0x2000 bytes; a BIX image of
    // exactly that length passes.
    if (length > range.last + 1u) {
      return "wiremon: '" + input.name + "' is a BIX image of " + std::to_string(length) +
             " bytes, more than the loadable range " + Hex4(range.first) + "-" + Hex4(range.last) +
             " holds; nothing was sent: write it with imgpack -M " + Hex4(range.last + 1u) +
             ", or give --range\n";
    }
  }

  for (const imgpack::Run& run : read_image.runs) {
    const std::uint32_t start = run.address;
    const std::uint32_t end = start + run.bytes.size() - 1;
    if (start < range.first || end > range.last) {
      // Names the lowest offending address of the run. A run of 32 bytes at 0x1FF0 ends at 0x200F;
      // with the range ending at 0x1FFF the message says 0x2000, not the run's start.
      const std::uint32_t first_outside =
          start < range.first ? start : std::max(start, range.last + 1u);
      return "wiremon: '" + input.name + "' holds a byte at " + Hex4(first_outside) +
             ", outside the loadable range " + Hex4(range.first) + "-" + Hex4(range.last) +
             "; nothing was sent\n";
    }
    // The narrowing loses nothing: the check above has kept the run at or below range.last, itself
    // a 16-bit address.
    image.runs.push_back({static_cast<std::uint16_t>(start), run.bytes});
  }
  if (image.runs.empty()) return "wiremon: '" + input.name + "' holds no bytes to load\n";
  return image;
}

}  // namespace wiremon
