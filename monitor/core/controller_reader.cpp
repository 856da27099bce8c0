#include "controller_reader.h"

#include <utility>

namespace wiremon {
namespace {

// Closes the driver's device when the read leaves scope, however it leaves.
class OpenDevice {
 public:
  explicit OpenDevice(HostDriver& driver) : driver_(driver) {}
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  ~OpenDevice() { driver_.Close(); }

 private:
  HostDriver& driver_;
};

}  // namespace

ControllerReader::ControllerReader(HostDriver& driver, std::string device_path)
    : driver_(driver), device_path_(std::move(device_path)) {}

void ControllerReader::BeginTick() {
  timed_out_in_tick_ = false;
  driver_.BeginTick();
}

std::optional<std::uint8_t> ControllerReader::Read(std::uint16_t address) {
  if (timed_out_in_tick_) return std::nullopt;
  const VendorRequestRecord record{.request = kReadMemoryRequest,
                                   .value = address,
                                   .index = 0,
                                   .length = 1,
                                   .direction = kDirectionToHost,
                                   .data = 0};
  OutputBuffer output;
  output.fill(kNoDeviceByte);

  if (!driver_.Open(device_path_)) return std::nullopt;
  const OpenDevice device(driver_);
  switch (driver_.Request(record, output)) {
    case RequestResult::kDone:
      return output[0];
    case RequestResult::kTimedOut:
      timed_out_in_tick_ = true;
      return std::nullopt;
    case RequestResult::kFailed:
      break;
  }
  return std::nullopt;
}

std::uint8_t ControllerReader::ReadControllerByte(std::uint16_t address) {
  return Read(address).value_or(kNoDeviceByte);
}

}  // namespace wiremon
