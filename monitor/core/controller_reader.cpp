/*
 * Reads controller memory one byte at a time: each read opens the device, sends a one-byte vendor
 * request and closes the device again. Read does this in one call; StartRead, ReadEnded and
 * CancelRead spread it over several. Once an open fails or a request times out, further reads fail
 * without touching the driver until BeginTick starts a new tick.
 */
#include "controller_reader.h"

#include <utility>

namespace wiremon {

ControllerReader::ControllerReader(HostDriver& driver, std::string device_path)
    : driver_(driver), device_path_(std::move(device_path)) {}

void ControllerReader::BeginTick() {
  gone_in_tick_ = false;
  driver_.BeginTick();
}

namespace {

VendorRequestRecord ReadRecord(std::uint16_t address) {
  return {.request = kReadMemoryRequest,
          .value = address,
          .index = 0,
          .length = 1,
          .direction = kDirectionToHost,
          .data = 0};
}

}  // namespace

bool ControllerReader::OpenForRead() {
  if (gone_in_tick_) return false;
  const OpenResult opened = driver_.Open(device_path_);
  last_open_ = OpenedDevice{.result = opened, .board = {}};
  if (opened != OpenResult::kOpened) {
    gone_in_tick_ = true;
    return false;
  }
  last_open_->board =
      driver_.OpenedBoard().value_or(AttachedBoard{.id = std::nullopt, .place = device_path_});
  output_.fill(kNoDeviceByte);
  return true;
}

std::optional<std::uint8_t> ControllerReader::EndRequest(RequestResult result) {
  driver_.Close();
  // Other failures leave the device in play, so the next read of the tick tries it again.
  if (result == RequestResult::kTimedOut) gone_in_tick_ = true;
  if (result != RequestResult::kDone) return std::nullopt;
  return output_[0];
}

std::optional<std::uint8_t> ControllerReader::Read(std::uint16_t address) {
  if (!OpenForRead()) return std::nullopt;
  return EndRequest(driver_.Request(ReadRecord(address), output_));
}

void ControllerReader::StartRead(std::uint16_t address) {
  running_ = true;
  request_sent_ = OpenForRead();
  // EndRequest takes the byte from `output_` later, and OpenForRead refills it, so no other read
  // may start before this one has ended.
  if (request_sent_) driver_.StartRequest(ReadRecord(address), output_);
}

bool ControllerReader::ReadEnded(std::optional<std::uint8_t>& byte) {
  if (!running_) return false;
  byte.reset();
  // If the open failed, nothing was sent, and the read ends at the first call with no byte.
  if (request_sent_) {
    const std::optional<RequestResult> result = driver_.RequestEnded();
    if (!result) return false;
    byte = EndRequest(*result);
  }
  running_ = false;
  request_sent_ = false;
  return true;
}

void ControllerReader::CancelRead() {
  if (!running_) return;
  if (request_sent_) {
    driver_.CancelRequest();
    driver_.Close();
  }
  running_ = false;
  request_sent_ = false;
}

// A failed read looks the same here as a byte that really holds kNoDeviceByte; Read tells them
// apart.
std::uint8_t ControllerReader::ReadControllerByte(std::uint16_t address) {
  return Read(address).value_or(kNoDeviceByte);
}

}  // namespace wiremon
