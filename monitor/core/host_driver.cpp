#include "host_driver.h"

namespace wiremon {

std::array<std::uint8_t, kEncodedRecordSize> EncodeRecord(const VendorRequestRecord& record) {
  const auto low = [](std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); };
  const auto high = [](std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); };
  return {record.request, 0,  // padding
          low(record.value),  high(record.value),
          low(record.index),  high(record.index),
          low(record.length), high(record.length),
          record.direction,   record.data};
}

}  // namespace wiremon
