#include "win32_host_driver.h"

#include <string_view>
#include <utility>

namespace wiremon {

namespace {

// Why CreateFileA refused the device, from its last error.
OpenResult OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return OpenResult::kRefused;
    case ERROR_SHARING_VIOLATION: return OpenResult::kBusy;
    default: return OpenResult::kAbsent;
  }
}

}  // namespace

const Win32Calls& SystemWin32() {
  static const Win32Calls calls{&CreateFileA,         &DeviceIoControl, &CloseHandle,
                                &CreateEventW,        &WaitForSingleObject, &CancelIoEx,
                                &GetOverlappedResult};
  return calls;
}

Win32HostDriver::Win32HostDriver(const Win32Calls& calls)
    : calls_(calls), event_(calls_.create_event(nullptr, TRUE, FALSE, nullptr)) {}

Win32HostDriver::~Win32HostDriver() {
  StopWatching();
  if (arrival_ != nullptr) CloseHandle(arrival_);
  Close();
  if (event_ != nullptr) calls_.close_handle(event_);
}

HANDLE Win32HostDriver::OpenDevice(const std::string& path, DWORD sharing) const {
  return calls_.create_file(path.c_str(), GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
}

OpenResult Win32HostDriver::OpenForWriting(const std::string& path) {
  if (event_ == nullptr || handle_ != INVALID_HANDLE_VALUE) return OpenResult::kAbsent;
  StopWatching();
  const HANDLE handle = OpenDevice(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return OpenFailure(GetLastError());
  failed_path_.reset();
  handle_ = handle;
  return OpenResult::kOpened;
}

std::vector<AttachedBoard> Win32HostDriver::ListBoards(
    const std::function<bool(korvo::UsbId)>& /*wanted*/) {
  std::vector<AttachedBoard> boards;
  constexpr std::string_view kPrefix = korvo::kDevicePathPrefix;
  for (int index = 0; index <= 9; ++index) {
    const std::string path = std::string(kPrefix) + std::to_string(index);
    char target[512];
    // The name without "\\.\" is the device's link among the system's DOS device names.
    if (QueryDosDeviceA(path.c_str() + 4, target, sizeof target) != 0) {
      boards.push_back({.id = std::nullopt, .place = path, .accessible = true});
    }
  }
  return boards;
}

OpenResult Win32HostDriver::Open(const std::string& path) {
  if (event_ == nullptr || handle_ != INVALID_HANDLE_VALUE) return OpenResult::kAbsent;
  StopWatching();
  const HANDLE handle = OpenDevice(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    failed_path_ = path;
    return OpenFailure(error);
  }
  failed_path_.reset();
  handle_ = handle;
  return OpenResult::kOpened;
}

bool Win32HostDriver::KnowsNoDevice() const { return failed_path_ && !arrived_; }

void* Win32HostDriver::ArrivalEvent(std::chrono::milliseconds interval) {
  if (!failed_path_) return nullptr;
  if (watcher_.joinable()) return arrival_;
  if (arrival_ == nullptr) arrival_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (arrival_ == nullptr || !ResetEvent(arrival_)) return nullptr;
  arrived_ = false;
  watcher_ = std::thread([this, path = *failed_path_, interval] {
    const auto ms = static_cast<DWORD>(interval.count());
    for (;;) {
      // A sleep, not a wait on an event: under Wine that would cost a call to its server.
      Sleep(ms);
      if (stop_watching_) return;
      if (const HANDLE handle = OpenDevice(path); handle != INVALID_HANDLE_VALUE) {
        calls_.close_handle(handle);
        arrived_ = true;
        SetEvent(arrival_);
        return;
      }
    }
  });
  return arrival_;
}

void Win32HostDriver::StopWatching() {
  if (!watcher_.joinable()) return;
  stop_watching_ = true;
  watcher_.join();
  stop_watching_ = false;
  arrived_ = false;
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

void Win32HostDriver::StartRequest(const VendorRequestRecord& record, OutputBuffer& output) {
  ended_.reset();
  if (handle_ == INVALID_HANDLE_VALUE || pending_) {
    ended_ = RequestResult::kFailed;
    return;
  }
  input_ = EncodeRecord(record);
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = event_;
  DWORD returned = 0;
  if (calls_.device_io_control(handle_, kVendorRequestControlCode, input_.data(),
                               static_cast<DWORD>(input_.size()), output.data(),
                               static_cast<DWORD>(output.size()), &returned, &overlapped_)) {
    ended_ = RequestResult::kDone;
  } else if (GetLastError() != ERROR_IO_PENDING) {
    ended_ = RequestResult::kFailed;
  } else {
    pending_ = true;
    waited_out_ = false;
    started_ = std::chrono::steady_clock::now();
  }
}

std::optional<RequestResult> Win32HostDriver::RequestEnded() {
  if (!pending_) return std::exchange(ended_, std::nullopt);
  DWORD returned = 0;
  if (calls_.wait_for_single_object(event_, 0) == WAIT_OBJECT_0) {
    pending_ = false;
    return calls_.get_overlapped_result(handle_, &overlapped_, &returned, FALSE)
               ? RequestResult::kDone
               : RequestResult::kFailed;
  }
  if (waited_out_ ||
      std::chrono::steady_clock::now() - started_ >= std::chrono::milliseconds(kRequestTimeoutMs)) {
    return EndByCancelling();
  }
  return std::nullopt;
}

void Win32HostDriver::WaitForRequest() {
  if (!pending_) return;
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_);
  const DWORD left = passed.count() >= kRequestTimeoutMs
                         ? 0
                         : static_cast<DWORD>(kRequestTimeoutMs - passed.count());
  if (calls_.wait_for_single_object(event_, left) != WAIT_OBJECT_0) waited_out_ = true;
}

void Win32HostDriver::CancelRequest() {
  if (pending_) EndByCancelling();
  ended_.reset();
}

void* Win32HostDriver::RequestEvent() { return pending_ ? event_ : nullptr; }

// The driver still holds the buffers: has it drop the request, and waits until it has. A request
// that completed in the meantime counts as done.
RequestResult Win32HostDriver::EndByCancelling() {
  DWORD returned = 0;
  calls_.cancel_io_ex(handle_, &overlapped_);
  pending_ = false;
  return calls_.get_overlapped_result(handle_, &overlapped_, &returned, TRUE)
             ? RequestResult::kDone
             : RequestResult::kTimedOut;
}

void Win32HostDriver::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  CancelRequest();
  calls_.close_handle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace wiremon
