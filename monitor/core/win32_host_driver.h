#pragma once
// The host driver on Windows: the vendor driver's device opened with CreateFileA for overlapped
// I/O, the request sent with DeviceIoControl and waited for at most kRequestTimeoutMs, the handle
// closed with CloseHandle.

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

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
  decltype(&WaitForSingleObject) wait_for_single_object;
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
  // Sends the encoded 10-byte record with kVendorRequestControlCode; the driver fills `output`.
  // A request that the driver does not complete at once is waited for up to kRequestTimeoutMs;
  // then it is cancelled, and this returns kTimedOut once the driver has let go of it (a driver
  // that never lets a request be cancelled holds this call as long as it holds the request). The
  // count of bytes returned is not examined.
  [[nodiscard]] RequestResult Request(const VendorRequestRecord& record,
                                      OutputBuffer& output) override;
  void Close() override;

  // The same request, overlapped, without waiting: RequestEnded looks at the event without
  // waiting, and once kRequestTimeoutMs have passed since the start, or WaitForRequest waited
  // that long in vain, cancels the request as Request does.
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override;
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override;
  void WaitForRequest() override;
  void CancelRequest() override;
  // The event while a started request is pending.
  void* RequestEvent() override;

  // From a failed Open until the device can be opened again. A thread of the driver, started by
  // ArrivalEvent, opens it every interval as Open would (the one call a tick without a device
  // makes) and closes it again at once; Open and the destructor stop it (within an interval).
  bool KnowsNoDevice() const override;
  void* ArrivalEvent(std::chrono::milliseconds interval) override;

 private:
  HANDLE OpenDevice(const std::string& path, DWORD sharing = FILE_SHARE_WRITE) const;
  RequestResult EndByCancelling();
  void StopWatching();

  const Win32Calls calls_;
  const HANDLE event_;  // manual-reset; every overlapped request resets it as it starts
  HANDLE handle_ = INVALID_HANDLE_VALUE;

  // The started request: its record and OVERLAPPED stay here while the driver holds them.
  std::array<std::uint8_t, kEncodedRecordSize> input_{};
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool waited_out_ = false;  // WaitForRequest saw the timeout pass
  std::chrono::steady_clock::time_point started_;
  std::optional<RequestResult> ended_;

  // The watch for the device after a failed Open.
  std::optional<std::string> failed_path_;
  HANDLE arrival_ = nullptr;  // manual-reset; not one of the device's calls, so always Windows'
  std::thread watcher_;
  std::atomic<bool> stop_watching_ = false;
  std::atomic<bool> arrived_ = false;
};

}  // namespace wiremon
