/*
 * Carries vendor requests to a Windows device driver by overlapped I/O, one at a time.
 * StartRequest either stores an immediate result in ended_ or leaves the request pending, and
 * RequestEnded later polls event_ and hands the result out. Until then the driver may write to
 * overlapped_ and the caller's output buffer, so Close and the destructor cancel and wait before
 * handles are released. Opens also note whether a device was found, for KnowsNoDevice.
 */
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

// Close comes before the event's handle goes, because a request still pending would signal it.
Win32HostDriver::~Win32HostDriver() {
  Close();
  if (event_ != nullptr) calls_.close_handle(event_);
}

HANDLE Win32HostDriver::OpenDevice(const std::string& path, DWORD sharing) const {
  return calls_.create_file(path.c_str(), GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
}

OpenResult Win32HostDriver::OpenForWriting(const std::string& path) {
  // Without the event no request could be waited for, and a handle already open must not be
  // overwritten, or it would leak.
  if (event_ == nullptr || handle_ != INVALID_HANDLE_VALUE) return OpenResult::kAbsent;
  const HANDLE handle = OpenDevice(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  found_none_ = false;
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
  const HANDLE handle = OpenDevice(path);
  if (handle == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  found_none_ = false;
  handle_ = handle;
  return OpenResult::kOpened;
}

OpenResult Win32HostDriver::Failed(DWORD error) {
  const OpenResult result = OpenFailure(error);
  // A busy or refused device does exist, so only kAbsent is noted.
  found_none_ = result == OpenResult::kAbsent;
  return result;
}

// Before the first DevicesChanged a failed open proves nothing for later: a device plugged in
// since would go unannounced.
bool Win32HostDriver::KnowsNoDevice() const { return told_of_changes_ && found_none_; }

void Win32HostDriver::DevicesChanged() {
  told_of_changes_ = true;
  found_none_ = false;
}

std::optional<WaitSource> Win32HostDriver::Events() const {
  if (event_ == nullptr) return std::nullopt;
  return WaitSource{reinterpret_cast<std::intptr_t>(event_)};
}

void Win32HostDriver::HandleEvents() {
  // A pending request's signal is left for RequestEnded; resetting it here would hide the end
  // until the timeout.
  if (!pending_ && event_ != nullptr) ResetEvent(event_);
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
    // Ended within the call: the result waits in ended_ for the next RequestEnded, which then does
    // not look at the event.
    ended_ = RequestResult::kDone;
  } else if (GetLastError() != ERROR_IO_PENDING) {
    ended_ = RequestResult::kFailed;
  } else {
    pending_ = true;
    started_ = std::chrono::steady_clock::now();
  }
}

std::optional<RequestResult> Win32HostDriver::RequestEnded() {
  // Hands a stored result out once; asking again yields nothing until another request is started.
  if (!pending_) return std::exchange(ended_, std::nullopt);
  DWORD returned = 0;
  if (calls_.wait_for_single_object(event_, 0) == WAIT_OBJECT_0) {
    pending_ = false;
    ResetEvent(event_);
    // FALSE means no waiting: the event already tells that the request has ended, and this fetches
    // how.
    return calls_.get_overlapped_result(handle_, &overlapped_, &returned, FALSE)
               ? RequestResult::kDone
               : RequestResult::kFailed;
  }
  if (std::chrono::steady_clock::now() - started_ >= std::chrono::milliseconds(kRequestTimeoutMs)) {
    return EndByCancelling();
  }
  return std::nullopt;
}

void Win32HostDriver::CancelRequest() {
  if (pending_) EndByCancelling();
  // Drops a stored result as well, so a later RequestEnded does not report the cancelled request.
  ended_.reset();
}

// The driver still holds the buffers: has it drop the request, and waits until it has. A request
// that completed in the meantime counts as done.
RequestResult Win32HostDriver::EndByCancelling() {
  DWORD returned = 0;
  calls_.cancel_io_ex(handle_, &overlapped_);
  pending_ = false;
  // TRUE blocks until the driver has finished with overlapped_ and the output buffer; returning
  // earlier would let them be reused under it.
  const BOOL done = calls_.get_overlapped_result(handle_, &overlapped_, &returned, TRUE);
  ResetEvent(event_);  // set by the request's end
  return done ? RequestResult::kDone : RequestResult::kTimedOut;
}

void Win32HostDriver::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // Needs handle_ still open, since cancelling and fetching the result both go through it.
  CancelRequest();
  calls_.close_handle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace wiremon
