#include "simulated_controller.h"

#include <algorithm>
#include <iomanip>
#include <thread>

#include "controller_reader.h"

namespace wiremon {
namespace {

// Waits `time` out by the clock: sleeps all but the last millisecond, then spins, as sleeping on
// Windows comes in whole milliseconds.
void Wait(std::chrono::microseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  if (time > std::chrono::milliseconds(1)) {
    std::this_thread::sleep_for(time - std::chrono::milliseconds(1));
  }
  while (std::chrono::steady_clock::now() < end) {
  }
}

}  // namespace

OpenResult SimulatedController::Open(const std::string&) {
  if (refused) return OpenResult::kRefused;
  if (!present || open_) return OpenResult::kAbsent;
  open_ = true;
  return OpenResult::kOpened;
}

std::optional<RequestResult> SimulatedController::Refusal() {
  if (!open_) return RequestResult::kFailed;
  ++requests;
  if (transfer_time.count() > 0) Wait(transfer_time);
  if (stuck) return RequestResult::kTimedOut;
  if (fail_requests || std::ranges::count(lost_requests, requests) > 0) {
    return RequestResult::kFailed;
  }
  return std::nullopt;
}

void SimulatedController::Store(std::uint16_t address, std::uint8_t byte) {
  writes.push_back({address, byte});
  memory[address] = address == corrupt_address ? byte ^ 0x01 : byte;
}

RequestResult SimulatedController::MemoryRequest(VendorRequestRecord record,
                                                 std::span<std::uint8_t> data) {
  if (max_piece == 1) return HostDriver::MemoryRequest(record, data);
  if (const auto refused = Refusal()) return *refused;
  if (record.request != kReadMemoryRequest || data.empty() || data.size() > max_piece ||
      record.value + data.size() > memory.size()) {
    return RequestResult::kFailed;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto address = static_cast<std::uint16_t>(record.value + i);
    if (record.direction == kDirectionToController) {
      Store(address, data[i]);
    } else {
      data[i] = memory[address];
    }
  }
  if (after_request) after_request(*this);
  return RequestResult::kDone;
}

RequestResult SimulatedController::Request(const VendorRequestRecord& record,
                                           OutputBuffer& output) {
  if (const auto refused = Refusal()) return *refused;
  if (record.request != kReadMemoryRequest || record.length != 1) return RequestResult::kFailed;
  if (record.direction == kDirectionToController) {
    Store(record.value, record.data);
  } else if (record.direction == kDirectionToHost) {
    output[0] = memory[record.value];
    output[1] = second_output_byte;
  } else {
    return RequestResult::kFailed;
  }
  if (after_request) after_request(*this);
  return RequestResult::kDone;
}

void SimulatedController::Close() { open_ = false; }

OpenResult RecordingDriver::Open(const std::string& path) {
  calls.push_back(OpenCall(path));
  return inner_.Open(path);
}

RequestResult RecordingDriver::Request(const VendorRequestRecord& record, OutputBuffer& output) {
  calls.push_back(RequestCall(EncodeRecord(record)));
  return inner_.Request(record, output);
}

void RecordingDriver::Close() {
  calls.push_back(CloseCall());
  inner_.Close();
}

void PrintTo(const RecordingDriver::Call& call, std::ostream* out) {
  switch (call.kind) {
    case RecordingDriver::Call::Kind::kOpen:
      *out << "open " << call.path;
      break;
    case RecordingDriver::Call::Kind::kRequest:
      *out << "request" << std::hex << std::uppercase << std::setfill('0');
      for (const std::uint8_t byte : call.record) *out << ' ' << std::setw(2) << int{byte};
      *out << std::dec << std::nouppercase << std::setfill(' ');
      break;
    case RecordingDriver::Call::Kind::kClose:
      *out << "close";
      break;
  }
}

}  // namespace wiremon
