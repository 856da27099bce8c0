#pragma once
// Reading one byte of controller memory through the host driver: the monitor's only request to
// the device.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host_driver.h"
#include "korvo_board.h"

namespace wiremon {

// The device that the host driver exposes for the first board.
using korvo::kDevicePath;

inline constexpr std::uint8_t kReadMemoryRequest = 0xA0;
// What a read yields when the device cannot be opened or the request fails; the caller shows it
// like any other byte.
inline constexpr std::uint8_t kNoDeviceByte = 0xFF;

// By when a request started at `started` has ended at the latest, its timeout included. The
// driver's timeout runs from a moment after `started`; the margin keeps a caller woken at the
// deadline from finding the request still running.
inline std::chrono::steady_clock::time_point ReadDeadlineAfter(
    std::chrono::steady_clock::time_point started) {
  return started + std::chrono::milliseconds(kRequestTimeoutMs + 5);
}

// What a reader's last open of its device found.
struct OpenedDevice {
  OpenResult result = OpenResult::kAbsent;
  // With kOpened, the board opened: as the driver names it (HostDriver::OpenedBoard), else the
  // device path with no USB ID.
  AttachedBoard board;
  bool operator==(const OpenedDevice&) const = default;
};

class ControllerReader {
 public:
  // The driver is borrowed and must outlive the reader.
  ControllerReader(HostDriver& driver, std::string device_path);

  // The device read from now on, chosen before the first read.
  void UseDevice(std::string device_path) { device_path_ = std::move(device_path); }

  // Starts a tick, and the driver's (HostDriver::BeginTick). A device that cannot be opened or
  // whose request timed out counts as gone for the rest of its tick, so that a missing board
  // costs one open per tick and a board that stopped answering one timeout per tick, not one per
  // read.
  void BeginTick();

  // Opens the device, sends one read request for `address`, closes the device and returns the
  // byte read; nothing when the device cannot be opened or the request fails or times out. After
  // such a failure to open or a timeout in the current tick, nothing at once: the device is not
  // even opened. Waits for the device (HostDriver::Request).
  std::optional<std::uint8_t> Read(std::uint16_t address);

  // The driver and the path, for the load that may come before the reads.
  HostDriver& Driver() const { return driver_; }
  const std::string& DevicePath() const { return device_path_; }

  // Read's byte, kNoDeviceByte where it yields nothing. Never fails.
  std::uint8_t ReadControllerByte(std::uint16_t address);

  // Read in steps that never wait, for a caller that must not: StartRead opens the device and
  // starts the request; ReadEnded, once the driver's events are taken in, closes the device and
  // yields what Read would have returned. Only one read runs at a time.
  void StartRead(std::uint16_t address);
  // True once the started read has ended, with its result in `byte`; false while it runs.
  bool ReadEnded(std::optional<std::uint8_t>& byte);
  // Ends the running read at once: cancels its request and closes the device.
  void CancelRead();
  bool ReadRunning() const { return running_; }

  HostDriver& Driver() { return driver_; }

  // What the last read's open found; nothing before the first open. A read that does not even
  // open the device (after a failure in its tick) leaves it as it was.
  const std::optional<OpenedDevice>& LastOpen() const { return last_open_; }

  // Opens the device as a read does, for a caller that makes its own requests and closes it
  // (HostDriver::Close); false when a read would yield nothing at once.
  bool OpenForRead();

 private:
  // Closes the device after a request that ended with `result`, and yields the byte read.
  std::optional<std::uint8_t> EndRequest(RequestResult result);

  HostDriver& driver_;
  std::string device_path_;
  bool gone_in_tick_ = false;
  bool running_ = false;       // a read has been started and has not ended
  bool request_sent_ = false;  // the running read's device is open and its request started
  OutputBuffer output_{};
  std::optional<OpenedDevice> last_open_;
};

}  // namespace wiremon
