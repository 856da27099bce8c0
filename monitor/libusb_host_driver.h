#pragma once
// The host driver on libusb: the device path "\\.\korvo-N" names the N-th attached USB device with
// the controller's IDs, and a vendor request travels as one control transfer on endpoint 0.

#include <libusb.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "host_driver.h"

namespace wiremon {

inline constexpr std::uint16_t kControllerVendorId = 0x0547;
inline constexpr std::uint16_t kControllerProductId = 0x2131;
inline constexpr std::uint8_t kRequestTypeVendorIn = 0xC0;   // vendor, device recipient, to host
inline constexpr std::uint8_t kRequestTypeVendorOut = 0x40;  // vendor, device recipient, to device
inline constexpr unsigned kControlTimeoutMs = 500;

// The libusb calls the driver makes; tests substitute their own.
struct LibusbCalls {
  decltype(&libusb_init) init;
  decltype(&libusb_exit) exit;
  decltype(&libusb_get_device_list) get_device_list;
  decltype(&libusb_free_device_list) free_device_list;
  decltype(&libusb_get_device_descriptor) get_device_descriptor;
  decltype(&libusb_open) open;
  decltype(&libusb_close) close;
  decltype(&libusb_control_transfer) control_transfer;
};

const LibusbCalls& SystemLibusb();

// N of "\\.\korvo-N", or nothing when `path` is not of that form.
std::optional<unsigned> DeviceIndexFromPath(std::string_view path);

class LibusbHostDriver final : public HostDriver {
 public:
  // Creates the one libusb context of the driver's life; if that fails, every Open fails.
  // `hints` receives, once per driver, a line telling how to allow access when the system
  // refuses to open the board.
  explicit LibusbHostDriver(std::ostream& hints, const LibusbCalls& calls = SystemLibusb());
  LibusbHostDriver(const LibusbHostDriver&) = delete;
  LibusbHostDriver& operator=(const LibusbHostDriver&) = delete;
  ~LibusbHostDriver() override;

  bool Open(const std::string& path) override;
  // Direction kDirectionToHost reads up to 2 bytes into `output`; any other direction sends
  // `record.data` (length 0 or 1). Other lengths are refused without a transfer.
  [[nodiscard]] bool Request(const VendorRequestRecord& record, OutputBuffer& output) override;
  void Close() override;

 private:
  libusb_device* FindDevice(libusb_device* const* list, std::size_t count, unsigned index) const;

  const LibusbCalls calls_;
  std::ostream& hints_;
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  bool access_hint_given_ = false;
};

}  // namespace wiremon
