#pragma once
// The host driver on Windows: the vendor driver's device opened with CreateFileA for overlapped
// I/O, the request sent with DeviceIoControl and waited for at most kRequestTimeoutMs, the handle
// closed with CloseHandle.

#include <windows.h>

#include <array>
#include <chrono>
#include <optional>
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
  decltype(&CreateEventW) create_event;
  decltype(&WaitForSingleObject) wait_for_single_object;  // looks only: no time to wait
  decltype(&CancelIoEx) cancel_io_ex;
  decltype(&GetOverlappedResult) get_overlapped_result;
};

const Win32Calls& SystemWin32();

class Win32HostDriver final : public HostDriver {
 public:
  // Creates the one event that the driver's requests signal; if that fails, every Open fails.
  explicit Win32HostDriver(const Win32Calls& calls = SystemWin32());
  Win32HostDriver(const Win32HostDriver&) = delete;
  Win32HostDriver& operator=(const Win32HostDriver&) = delete;
  ~Win32HostDriver() override;

  // Opens for writing only, shared for writing, an existing device, for overlapped I/O: kRefused
  // when the system denies this user access, kBusy while another program holds it for writing.
  OpenResult Open(const std::string& path) override;
  // The same, but not shared: while it is open, another program's Open fails too.
  OpenResult OpenForWriting(const std::string& path) override;
  // The devices "\\.\korvo-0" to "\\.\korvo-9" that exist, found without opening them; their
  // IDs are unknown, and whether this user may open one shows only when it is opened.
  std::vector<AttachedBoard> ListBoards(const std::function<bool(korvo::UsbId)>& wanted) override;
  void Close() override;

  // Sends the encoded 10-byte record with kVendorRequestControlCode, overlapped, without
  // waiting; the driver fills `output` (the count of bytes returned is not examined).
  // RequestEnded looks at the event without waiting, and once kRequestTimeoutMs have passed since
  // the start, cancels the request and ends it as kTimedOut once the driver has let go of it (a
  // driver that never lets a request be cancelled holds that call as long as it holds the
  // request).
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override;
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override;
  void CancelRequest() override;
  // The one event, set when a started request ends.
  std::optional<WaitSource> Events() const override;
  // Resets the event while no request is started.
  void HandleEvents() override;
  // Since DevicesChanged was first called: from an Open that found no device until the next call.
  bool KnowsNoDevice() const override;
  void DevicesChanged() override;

 private:
  HANDLE OpenDevice(const std::string& path, DWORD sharing = FILE_SHARE_WRITE) const;
  RequestResult EndByCancelling();
  // The result of an open that failed with `error`, noted for KnowsNoDevice.
  OpenResult Failed(DWORD error);

  const Win32Calls calls_;
  // Manual-reset; every overlapped request resets it as it starts, and the driver once it has
  // taken in what set it.
  const HANDLE event_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;

  // The started request: its record and OVERLAPPED stay here while the driver holds them.
  std::array<std::uint8_t, kEncodedRecordSize> input_{};
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  std::chrono::steady_clock::time_point started_;
  std::optional<RequestResult> ended_;

  // Told of the system's device changes, and the last Open since found no device.
  bool told_of_changes_ = false;
  bool found_none_ = false;
};

}  // namespace wiremon
