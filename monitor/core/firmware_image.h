#pragma once
// The image that --load sends, read with the converter's readers and checked against the range
// of controller RAM that may be loaded, before anything goes to the board.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "firmware_load.h"

namespace wiremon {

enum class ImageFormat { kHex, kBix, kIic };

// Inclusive controller addresses.
struct AddressRange {
  std::uint16_t first = 0x0000;
  std::uint16_t last = 0x1FFF;
};

// The controller's RAM for code and data: what a load may write unless told otherwise.
inline constexpr AddressRange kLoadableRam{0x0000, 0x1FFF};

struct FirmwareImage {
  FirmwareRuns runs;
  // An IIC image's first byte, its PROM type; nothing for HEX and BIX.
  std::optional<std::uint8_t> prom_type;
};

struct ImageInput {
  std::string name;  // the file's name, or the carried image's; messages name it
  // The bytes when they are held in memory (a carried image); otherwise the file `name` is read.
  std::optional<std::string_view> bytes;
  // As named (--format); otherwise told by the content, by the converter's one rule
  // (load_by_content).
  std::optional<ImageFormat> format;
};

// The image, or the whole text for standard error: the converter's error and where line for a
// damaged image, or one line for a file that cannot be read or a byte outside `range`. A BIX
// image holds addresses 0 up to its length; one longer than 64 KiB is refused, and one longer
// than a range from 0 is refused naming its length and the imgpack size that fits.
std::variant<FirmwareImage, std::string> ReadFirmwareImage(const ImageInput& input,
                                                           AddressRange range);

}  // namespace wiremon
