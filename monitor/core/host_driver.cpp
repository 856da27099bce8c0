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

RequestResult HostDriver::Request(const VendorRequestRecord& record, OutputBuffer& output) {
  StartRequest(record, output);
  const auto timeout = std::chrono::milliseconds(kRequestTimeoutMs);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const std::optional<RequestResult> result = RequestEnded()) return *result;
    WaitForEvents(deadline);
    // A driver whose own timeout runs a little behind this one is waited for another round.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) deadline = now + timeout;
  }
}

void HostDriver::WaitForEvents(std::chrono::steady_clock::time_point deadline) {
  if (const std::optional<WaitSource> events = Events()) WaitForSource(*events, deadline);
  HandleEvents();
}

}  // namespace wiremon
