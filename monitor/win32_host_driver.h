#pragma once
// The host driver on Windows: the vendor driver's device opened with CreateFileA, the request sent
// with DeviceIoControl, the handle closed with CloseHandle.

#include <windows.h>

#include <string>

#include "host_driver.h"

namespace wiremon {

// Device type 0x22, function 0x805, buffered, any access.
inline constexpr DWORD kVendorRequestControlCode = 0x222014;

// The Windows calls the driver makes; tests substitute their own to record them.
struct Win32Calls {
  decltype(&CreateFileA) create_file;
  decltype(&DeviceIoControl) device_io_control;
  decltype(&CloseHandle) close_handle;
};

const Win32Calls& SystemWin32();

class Win32HostDriver final : public HostDriver {
 public:
  explicit Win32HostDriver(const Win32Calls& calls = SystemWin32());
  Win32HostDriver(const Win32HostDriver&) = delete;
  Win32HostDriver& operator=(const Win32HostDriver&) = delete;
  ~Win32HostDriver() override;

  // Opens for writing only, shared for writing, an existing device.
  bool Open(const std::string& path) override;
  // Sends the encoded 10-byte record with kVendorRequestControlCode, synchronously; the driver
  // fills `output`. The count of bytes returned is not examined.
  [[nodiscard]] bool Request(const VendorRequestRecord& record, OutputBuffer& output) override;
  void Close() override;

 private:
  const Win32Calls calls_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace wiremon
