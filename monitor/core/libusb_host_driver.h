#pragma once
// The host driver on libusb: the device path "\\.\korvo-N" names the N-th attached USB device with
// one of the known IDs, "VID:PID" the first with that ID and "BUS:ADDRESS" the device there, and
// a vendor request travels as one control transfer on endpoint 0.
// Where libusb has hotplug notifications, the driver keeps track of the attached boards through
// them, taken in at the start of every tick, and lists the USB devices only while a board is
// attached; elsewhere (Windows) what tells the driver of the system's device changes
// (DevicesChanged) tells it of arrivals, and Open lists them once after each change (listing
// takes Windows longer than a tick), or every time where no one tells of changes.

#include <libusb.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_driver.h"
#include "korvo_board.h"
#include "libusb_events.h"

namespace wiremon {

inline constexpr std::uint8_t kRequestTypeVendorIn = 0xC0;   // vendor, device recipient, to host
inline constexpr std::uint8_t kRequestTypeVendorOut = 0x40;  // vendor, device recipient, to device
// The data stage of one control transfer on a full-speed endpoint 0 of 64 bytes: one packet.
inline constexpr std::size_t kMaxControlPiece = 64;

// The libusb calls the driver makes; tests substitute their own.
struct LibusbCalls {
  decltype(&libusb_init) init;
  decltype(&libusb_exit) exit;
  decltype(&libusb_get_device_list) get_device_list;
  decltype(&libusb_free_device_list) free_device_list;
  decltype(&libusb_get_device_descriptor) get_device_descriptor;
  decltype(&libusb_open) open;
  decltype(&libusb_close) close;
  decltype(&libusb_has_capability) has_capability;
  decltype(&libusb_hotplug_register_callback) hotplug_register_callback;
  decltype(&libusb_hotplug_deregister_callback) hotplug_deregister_callback;
  decltype(&libusb_handle_events_timeout_completed) handle_events_timeout_completed;
  // The asynchronous read path.
  decltype(&libusb_alloc_transfer) alloc_transfer;
  decltype(&libusb_free_transfer) free_transfer;
  decltype(&libusb_submit_transfer) submit_transfer;
  decltype(&libusb_cancel_transfer) cancel_transfer;
  decltype(&libusb_get_pollfds) get_pollfds;
  decltype(&libusb_free_pollfds) free_pollfds;
  decltype(&libusb_set_pollfd_notifiers) set_pollfd_notifiers;
  // Where a device is, and its exclusive use.
  decltype(&libusb_get_bus_number) get_bus_number;
  decltype(&libusb_get_device_address) get_device_address;
  decltype(&libusb_claim_interface) claim_interface;
  decltype(&libusb_release_interface) release_interface;
};

const LibusbCalls& SystemLibusb();

// N of "\\.\korvo-N", or nothing when `path` is not of that form.
std::optional<unsigned> DeviceIndexFromPath(std::string_view path);

class LibusbHostDriver final : public HostDriver {
 public:
  // Creates the one libusb context of the driver's life; if that fails, every Open fails. Where
  // libusb has hotplug notifications, registers for the arrival and departure of boards.
  // `hints` receives, once per driver, a line telling how to allow access when the system
  // refuses to open the board.
  explicit LibusbHostDriver(std::ostream& hints, const LibusbCalls& calls = SystemLibusb());
  LibusbHostDriver(const LibusbHostDriver&) = delete;
  LibusbHostDriver& operator=(const LibusbHostDriver&) = delete;
  ~LibusbHostDriver() override;

  // With hotplug notifications, fails at once, without listing the USB devices, while fewer
  // boards are attached than the path's index asks for.
  OpenResult Open(const std::string& path) override;
  // Its USB ID and its bus and address.
  std::optional<AttachedBoard> OpenedBoard() const override { return opened_board_; }
  // Claims the device's interface 0, which another program's claim makes kBusy.
  OpenResult OpenForWriting(const std::string& path) override;
  // Every device that `wanted` takes, each opened once to learn whether this user may.
  std::vector<AttachedBoard> ListBoards(const std::function<bool(korvo::UsbId)>& wanted) override;
  // Up to kMaxControlPiece bytes, one control transfer for the whole piece.
  std::size_t MaxMemoryPiece() const override { return kMaxControlPiece; }
  void Close() override;
  // Handles pending hotplug notifications, without waiting.
  void BeginTick() override;

  // The request as one asynchronous control transfer with the timeout kRequestTimeoutMs, which
  // libusb applies: direction kDirectionToHost reads up to 2 bytes into `output`; any other
  // direction sends `record.data` (length 0 or 1). Other lengths fail without a transfer. A
  // transfer that runs into the timeout is kTimedOut. Its completion, and hotplug notifications,
  // are taken in by HandleEvents or RequestEnded, both handling libusb's events without waiting
  // (LibusbEvents: on the caller's thread, or on a thread of its own that hands the completion
  // over).
  void StartRequest(const VendorRequestRecord& record, OutputBuffer& output) override;
  // The piece as one asynchronous control transfer, as StartRequest sends a request: done only
  // when all of it moved. Other sizes than 1 to kMaxControlPiece fail without a transfer.
  void StartMemoryRequest(VendorRequestRecord record, std::span<std::uint8_t> data) override;
  [[nodiscard]] std::optional<RequestResult> RequestEnded() override;
  void CancelRequest() override;
  std::optional<WaitSource> Events() const override;
  void HandleEvents() override;
  // With hotplug notifications: no board attached. Without: since DevicesChanged was first
  // called, the last Open found no device, and no change was told since.
  bool KnowsNoDevice() const override;
  void DevicesChanged() override;

 private:
  // Opens the device that `path` names into `handle`, describing it in `found`: LIBUSB_SUCCESS
  // or libusb's error.
  int OpenPath(const std::string& path, libusb_device_handle*& handle, AttachedBoard& found);
  // Lists the USB devices into kept_list_ unless they are kept there already.
  int ListDevices();
  void ForgetDevices();
  libusb_device* FindDevice(libusb_device* const* list, std::size_t count, const std::string& path,
                            AttachedBoard& found) const;
  static int LIBUSB_CALL OnHotplug(libusb_context* context, libusb_device* device,
                                   libusb_hotplug_event event, void* driver);
  // Fails the request without a transfer.
  void Refuse();
  // Submits `record` with `length` data bytes, sent from `sent` or read into `read` (as long);
  // a failure is the request's result at once.
  void Submit(const VendorRequestRecord& record, std::size_t length, const std::uint8_t* sent,
              std::span<std::uint8_t> read);
  // Runs on the thread that handles libusb's events.
  static void LIBUSB_CALL OnTransfer(libusb_transfer* transfer);
  bool TransferInFlight() const;

  const LibusbCalls calls_;
  std::ostream& hints_;
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  bool claimed_ = false;  // the open device's interface 0
  std::optional<AttachedBoard> opened_board_;
  bool access_hint_given_ = false;
  std::optional<libusb_hotplug_callback_handle> hotplug_;  // registered for notifications
  // The attached boards of the known IDs as notified, compared by address only (the driver holds
  // no reference).
  std::vector<const libusb_device*> attached_boards_;
  // Whether the last path opened was "\\.\korvo-N", whose boards the notifications follow.
  bool notified_path_ = true;
  // Without hotplug notifications: told of the system's device changes, and the last Open since
  // found no device.
  bool told_of_changes_ = false;
  bool found_none_ = false;
  // The USB devices as last listed, with a reference to each: kept between Opens only while the
  // driver is told of changes and has no hotplug notifications, else freed after each Open.
  libusb_device** kept_list_ = nullptr;
  std::size_t kept_count_ = 0;

  // The one transfer of the asynchronous path: in flight from StartRequest until OnTransfer. The
  // lock guards what OnTransfer touches, as it may run on another thread.
  mutable std::mutex transfer_mutex_;
  libusb_transfer* transfer_ = nullptr;
  std::array<unsigned char, LIBUSB_CONTROL_SETUP_SIZE + kMaxControlPiece> transfer_buffer_{};
  std::span<std::uint8_t> transfer_output_;  // where the bytes read go
  bool transfer_in_flight_ = false;
  std::optional<RequestResult> transfer_result_;
  std::optional<LibusbEvents> events_;  // with the context
};

}  // namespace wiremon
