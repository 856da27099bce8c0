/*
 * Answers a driver's requests from simulated memory, with faults that a test can switch on, and
 * records the calls made to another driver. A request first meets Refusal(), which counts it and
 * applies the faults, then Serve(), which moves the bytes and notes what was written, and last the
 * test's `after_request` hook. Requests arrive either as one byte or as a larger piece, and both
 * take this path. The controller must be opened first. RecordingDriver wraps any driver and notes
 * each call before passing it on.
 */
#include "simulated_controller.h"

#include <algorithm>
#include <iomanip>
#include <thread>

namespace wiremon {
namespace {

// Waits `time` out by the clock: sleeps all but the last millisecond, then spins, as sleeping on
// Windows comes in whole milliseconds.
void Wait(std::chrono::microseconds time) {
  // Taken before the sleep, so oversleeping shortens the spin instead of adding to the wait. For
  // 2500 us it sleeps 1500 and spins the rest; 1000 us or less is all spin.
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
  // A controller that is already open also answers as absent, until Close().
  if (!present || open_) return OpenResult::kAbsent;
  open_ = true;
  return OpenResult::kOpened;
}

// Gives the result of a request that must not be served, or nothing if it may go on. A request on
// a closed controller is not counted; one that then times out or fails is. As the count goes up
// first, `lost_requests` holds numbers from 1: a 3 in it loses the third request.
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

bool SimulatedController::Serve(std::uint8_t request, std::uint16_t address, BoardAccess access,
                                std::span<std::uint8_t> data) {
  // Past this check address + i is at most 0xFFFF, so the cast below loses nothing.
  if (!SimulatedBoard{memory, corrupt_address}.Serve(request, address, access, data)) return false;
  if (access == BoardAccess::kWrite) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      // Notes the byte as it was sent: at the corrupt address memory then differs from this list
      // in the lowest bit.
      writes.push_back({static_cast<std::uint16_t>(address + i), data[i]});
    }
  }
  return true;
}

void SimulatedController::StartMemoryRequest(VendorRequestRecord record,
                                             std::span<std::uint8_t> data) {
  // Must come before Refusal(), so that handing the request to the base class does not itself
  // count as a request.
  if (max_piece == 1) return HostDriver::StartMemoryRequest(record, data);
  if (const auto refused = Refusal()) return EndAtOnce(*refused);
  const BoardAccess access =
      record.direction == kDirectionToController ? BoardAccess::kWrite : BoardAccess::kRead;
  if (data.empty() || data.size() > max_piece ||
      !Serve(record.request, record.value, access, data)) {
    return EndAtOnce(RequestResult::kFailed);
  }
  // Runs only after a served request and before its result is given, so a change the hook makes to
  // the board meets the next request.
  if (after_request) after_request(*this);
  EndAtOnce(RequestResult::kDone);
}

RequestResult SimulatedController::Answer(const VendorRequestRecord& record, OutputBuffer& output) {
  if (const auto refused = Refusal()) return *refused;
  const bool to_host = record.direction == kDirectionToHost;
  if (record.length != 1 || (!to_host && record.direction != kDirectionToController)) {
    return RequestResult::kFailed;
  }
  // A copy, as the record is const and Serve() needs a span it can write to: it carries the byte
  // out on a write and brings it back on a read.
  std::uint8_t byte = record.data;
  if (!Serve(record.request, record.value, to_host ? BoardAccess::kRead : BoardAccess::kWrite,
             {&byte, 1})) {
    return RequestResult::kFailed;
  }
  if (to_host) {
    output[0] = byte;
    output[1] = second_output_byte;
  }
  if (after_request) after_request(*this);
  return RequestResult::kDone;
}

void SimulatedController::Close() { open_ = false; }

OpenResult RecordingDriver::Open(const std::string& path) {
  calls.push_back(OpenCall(path));
  return inner_.Open(path);
}

RequestResult RecordingDriver::Answer(const VendorRequestRecord& record, OutputBuffer& output) {
  calls.push_back(RequestCall(EncodeRecord(record)));
  return inner_.Request(record, output);
}

void RecordingDriver::Close() {
  calls.push_back(CloseCall());
  inner_.Close();
}

// GoogleTest finds this by its name and argument type and uses it to show calls in failure
// messages.
void PrintTo(const RecordingDriver::Call& call, std::ostream* out) {
  switch (call.kind) {
    case RecordingDriver::Call::Kind::kOpen:
      *out << "open " << call.path;
      break;
    case RecordingDriver::Call::Kind::kRequest:
      *out << "request" << std::hex << std::uppercase << std::setfill('0');
      // The width holds for one output only, so it is set again for each byte. int{} makes the
      // byte print as a number, not as a character: 5 becomes 05.
      for (const std::uint8_t byte : call.record) *out << ' ' << std::setw(2) << int{byte};
      *out << std::dec << std::nouppercase << std::setfill(' ');
      break;
    case RecordingDriver::Call::Kind::kClose:
      *out << "close";
      break;
  }
}

}  // namespace wiremon
