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

RequestResult HostDriver::MemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) {
  if (data.size() != 1) return RequestResult::kFailed;
  record.length = 1;
  const bool to_controller = record.direction == kDirectionToController;
  record.data = to_controller ? data[0] : 0;
  OutputBuffer output{};
  const RequestResult result = Request(record, output);
  if (result == RequestResult::kDone && !to_controller) data[0] = output[0];
  return result;
}

}  // namespace wiremon
