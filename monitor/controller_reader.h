#pragma once
// Reading one byte of controller memory through the host driver: the monitor's only request to
// the device.

#include <cstdint>
#include <optional>
#include <string>

#include "host_driver.h"

namespace wiremon {

// The device that the host driver exposes for the first board.
inline constexpr char kDevicePath[] = R"(\\.\korvo-0)";

inline constexpr std::uint8_t kReadMemoryRequest = 0xA0;
// What a read yields when the device cannot be opened or the request fails; the caller shows it
// like any other byte.
inline constexpr std::uint8_t kNoDeviceByte = 0xFF;

class ControllerReader {
 public:
  // The driver is borrowed and must outlive the reader; the path is fixed for the reader's life.
  ControllerReader(HostDriver& driver, std::string device_path);

  // Opens the device, sends one read request for `address`, closes the device and returns the
  // byte read. Never fails: with no device or a failed request the result is kNoDeviceByte.
  std::uint8_t ReadControllerByte(std::uint16_t address) const;

  // The same read, telling a failed one apart: nothing when the device cannot be opened or the
  // request fails.
  std::optional<std::uint8_t> Read(std::uint16_t address) const;

 private:
  HostDriver& driver_;
  const std::string device_path_;
};

}  // namespace wiremon
