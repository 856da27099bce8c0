/*
 * Keeps at most one device handle, with INVALID_HANDLE_VALUE in handle_ marking the closed state
 * that Open, Request and Close each test first.
 */
#include "win32_host_driver.h"

namespace wiremon {

const Win32Calls& SystemWin32() {
  static const Win32Calls calls{&CreateFileA, &DeviceIoControl, &CloseHandle};
  return calls;
}

Win32HostDriver::Win32HostDriver(const Win32Calls& calls) : calls_(calls) {}

Win32HostDriver::~Win32HostDriver() { Close(); }

bool Win32HostDriver::Open(const std::string& path) {
  // A second Open fails and keeps the current handle; Close must come first.
  if (handle_ != INVALID_HANDLE_VALUE) return false;
  const HANDLE handle = calls_.create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

bool Win32HostDriver::Request(const VendorRequestRecord& record, OutputBuffer& output) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  auto input = EncodeRecord(record);
  // DeviceIoControl needs somewhere to put the count when it gets no OVERLAPPED.
  DWORD returned = 0;
  return calls_.device_io_control(handle_, kVendorRequestControlCode, input.data(),
                                  static_cast<DWORD>(input.size()), output.data(),
                                  static_cast<DWORD>(output.size()), &returned, nullptr) != FALSE;
}

void Win32HostDriver::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  calls_.close_handle(handle_);
  // The reset makes a repeated Close, such as the destructor's after an explicit one, do nothing.
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace wiremon
