#pragma once
// Reading one byte of controller memory through the host driver: the monitor's only request to
// the device.

#include <cstdint>
#include <optional>
#include <string>

#include "host_driver.h"
#include "korvo_board.h"

namespace wiremon {

// The device that the host driver exposes for the first board.
using korvo::kDevicePath;

inline constexpr std::uint8_t kReadMemoryRequest = 0xA0;
// What a read yields when the device cannot be opened or the request fails; the caller shows it
// like any other byte.
inline constexpr std::uint8_t kNoDeviceByte = 0xFF;

class ControllerReader {
 public:
  // The driver is borrowed and must outlive the reader; the path is fixed for the reader's life.
  ControllerReader(HostDriver& driver, std::string device_path);

  // Starts a tick, and the driver's (HostDriver::BeginTick). A device whose request timed out
  // counts as gone for the rest of its tick, so that a board that stopped answering costs one
  // timeout per tick, not one per read.
  void BeginTick();

  // Opens the device, sends one read request for `address`, closes the device and returns the
  // byte read; nothing when the device cannot be opened or the request fails or times out. After
  // a timeout in the current tick, nothing at once: the device is not even opened.
  std::optional<std::uint8_t> Read(std::uint16_t address);

  // The driver and the path, for the load that may come before the reads.
  HostDriver& Driver() const { return driver_; }
  const std::string& DevicePath() const { return device_path_; }

  // Read's byte, kNoDeviceByte where it yields nothing. Never fails.
  std::uint8_t ReadControllerByte(std::uint16_t address);

 private:
  HostDriver& driver_;
  const std::string device_path_;
  bool timed_out_in_tick_ = false;
};

}  // namespace wiremon
