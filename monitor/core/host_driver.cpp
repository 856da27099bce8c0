/*
 * Supplies what platform drivers share: the wire layout of a record, the one-byte memory request
 * and the waiting forms of the requests. Each waiting form starts its request, then lets
 * WaitForEnd alternate between asking for the result and taking in the driver's events. A default
 * memory request keeps its state in members from start to end, which is why only one may run at a
 * time.
 */
#include "host_driver.h"

namespace wiremon {

std::array<std::uint8_t, kEncodedRecordSize> EncodeRecord(const VendorRequestRecord& record) {
  const auto low = [](std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); };
  // Low byte first: value 0x0145 is sent as 45 01.
  const auto high = [](std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); };
  return {record.request, 0,  // padding
          low(record.value),  high(record.value),
          low(record.index),  high(record.index),
          low(record.length), high(record.length),
          record.direction,   record.data};
}

RequestResult HostDriver::MemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) {
  StartMemoryRequest(record, data);
  return WaitForEnd([this] { return MemoryRequestEnded(); });
}

void HostDriver::StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) {
  byte_target_ = {};
  refused_.reset();
  if (data.size() != 1) {
    // Kept for MemoryRequestEnded to report, so a wrong size ends like any failed request although
    // none was sent.
    refused_ = RequestResult::kFailed;
    return;
  }
  record.length = 1;
  const bool to_controller = record.direction == kDirectionToController;
  record.data = to_controller ? data[0] : 0;
  if (!to_controller) byte_target_ = data;
  // The driver fills the member buffer, which stays in place while the request runs; `data` gets
  // the byte only after kDone.
  StartRequest(record, byte_output_);
}

std::optional<RequestResult> HostDriver::MemoryRequestEnded() {
  if (refused_) return std::exchange(refused_, std::nullopt);
  const std::optional<RequestResult> result = RequestEnded();
  if (!result) return result;
  if (*result == RequestResult::kDone && !byte_target_.empty()) byte_target_[0] = byte_output_[0];
  byte_target_ = {};
  return result;
}

RequestResult HostDriver::Request(const VendorRequestRecord& record, OutputBuffer& output) {
  StartRequest(record, output);
  return WaitForEnd([this] { return RequestEnded(); });
}

RequestResult HostDriver::WaitForEnd(const std::function<std::optional<RequestResult>()>& ended) {
  const auto timeout = std::chrono::milliseconds(kRequestTimeoutMs);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Asked before waiting, so a request that ended within its start returns without a wait.
    if (const std::optional<RequestResult> result = ended()) return *result;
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
