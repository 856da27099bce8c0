#include "win32_host_driver.h"

namespace wiremon {

const Win32Calls& SystemWin32() {
  static const Win32Calls calls{&CreateFileA,         &DeviceIoControl, &CloseHandle,
                                &CreateEventW,        &WaitForSingleObject, &CancelIoEx,
                                &GetOverlappedResult};
  return calls;
}

Win32HostDriver::Win32HostDriver(const Win32Calls& calls)
    : calls_(calls), event_(calls_.create_event(nullptr, TRUE, FALSE, nullptr)) {}

Win32HostDriver::~Win32HostDriver() {
  Close();
  if (event_ != nullptr) calls_.close_handle(event_);
}

bool Win32HostDriver::Open(const std::string& path) {
  if (event_ == nullptr || handle_ != INVALID_HANDLE_VALUE) return false;
  const HANDLE handle = calls_.create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

RequestResult Win32HostDriver::Request(const VendorRequestRecord& record, OutputBuffer& output) {
  if (handle_ == INVALID_HANDLE_VALUE) return RequestResult::kFailed;
  auto input = EncodeRecord(record);
  DWORD returned = 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event_;
  if (calls_.device_io_control(handle_, kVendorRequestControlCode, input.data(),
                               static_cast<DWORD>(input.size()), output.data(),
                               static_cast<DWORD>(output.size()), &returned, &overlapped)) {
    return RequestResult::kDone;  // completed at once
  }
  if (GetLastError() != ERROR_IO_PENDING) return RequestResult::kFailed;

  if (calls_.wait_for_single_object(event_, kRequestTimeoutMs) == WAIT_OBJECT_0) {
    return calls_.get_overlapped_result(handle_, &overlapped, &returned, FALSE)
               ? RequestResult::kDone
               : RequestResult::kFailed;
  }
  // The driver still holds `input`, `output` and `overlapped`: have it drop the request, and
  // wait until it has. A request that completed in the meantime counts as done.
  calls_.cancel_io_ex(handle_, &overlapped);
  return calls_.get_overlapped_result(handle_, &overlapped, &returned, TRUE)
             ? RequestResult::kDone
             : RequestResult::kTimedOut;
}

void Win32HostDriver::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  calls_.close_handle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace wiremon
