/*
 * Opens one USB device at a time and runs at most one control transfer on it. Open and
 * OpenForWriting both go through OpenPath, which lists the devices, picks the one the path names
 * and opens it. Both kinds of request end in Submit; OnTransfer later leaves the outcome in
 * transfer_result_, where RequestEnded collects it. Callbacks come only from event handling
 * through events_, so a request makes progress only while that runs. transfer_mutex_ guards the
 * state shared with OnTransfer and must not be held while events are handled.
 */
#include "libusb_host_driver.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "device_choice.h"

namespace wiremon {
namespace {

constexpr std::string_view kDevicePathPrefix = korvo::kDevicePathPrefix;

// Frees a device list and drops the references it holds; an opened device keeps its own.
class DeviceList {
 public:
  DeviceList(const LibusbCalls& calls, libusb_device** list) : calls_(calls), list_(list) {}
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  ~DeviceList() { calls_.free_device_list(list_, 1); }

 private:
  const LibusbCalls& calls_;
  libusb_device** list_;
};

bool KnownId(korvo::UsbId id) { return Wanted(std::nullopt, id); }

}  // namespace

const LibusbCalls& SystemLibusb() {
  // Filled by position, so the order must be that of LibusbCalls' fields. The compiler would not
  // notice a swap of neighbours with the same signature, such as submit and cancel, or claim and
  // release.
  static const LibusbCalls calls{&libusb_init,
                                 &libusb_exit,
                                 &libusb_get_device_list,
                                 &libusb_free_device_list,
                                 &libusb_get_device_descriptor,
                                 &libusb_open,
                                 &libusb_close,
                                 &libusb_has_capability,
                                 &libusb_hotplug_register_callback,
                                 &libusb_hotplug_deregister_callback,
                                 &libusb_handle_events_timeout_completed,
                                 &libusb_alloc_transfer,
                                 &libusb_free_transfer,
                                 &libusb_submit_transfer,
                                 &libusb_cancel_transfer,
                                 &libusb_get_pollfds,
                                 &libusb_free_pollfds,
                                 &libusb_set_pollfd_notifiers,
                                 &libusb_get_bus_number,
                                 &libusb_get_device_address,
                                 &libusb_claim_interface,
                                 &libusb_release_interface};
  return calls;
}

std::optional<unsigned> DeviceIndexFromPath(std::string_view path) {
  if (!path.starts_with(kDevicePathPrefix)) return std::nullopt;
  const std::string_view digits = path.substr(kDevicePathPrefix.size());
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  unsigned index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // The digits must reach the end of the path: after the prefix, "12" gives 12, while "1x" stops
  // early and a number too large for unsigned sets the error; both are refused.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

LibusbHostDriver::LibusbHostDriver(std::ostream& hints, const LibusbCalls& calls)
    : calls_(calls), hints_(hints) {
  if (calls_.init(&context_) != LIBUSB_SUCCESS) {
    // With no context, transfer_, events_ and hotplug_ stay empty too, and OpenPath fails before
    // it needs them.
    context_ = nullptr;
    return;
  }
  // Zero isochronous packets, as a control transfer has none. If the allocation fails, devices can
  // still be opened, but Submit fails every request.
  transfer_ = calls_.alloc_transfer(0);
  events_.emplace(calls_, context_);
  if (calls_.has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) return;
  // Enumerating reports the boards already attached, before the call returns. Every device is
  // notified, as there are several known IDs; OnHotplug keeps those of the known IDs.
  libusb_hotplug_callback_handle handle{};
  if (calls_.hotplug_register_callback(
          context_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
          LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
          LIBUSB_HOTPLUG_MATCH_ANY, &LibusbHostDriver::OnHotplug, this,
          &handle) == LIBUSB_SUCCESS) {
    hotplug_ = handle;
  } else {
    // Without a registration nothing would report departures, so no board noted so far may stay.
    attached_boards_.clear();
  }
}

LibusbHostDriver::~LibusbHostDriver() {
  // The order matters: Close may still have to handle events until the transfer has ended, so
  // events_ and transfer_ must exist until then. The device references, the notification, the
  // transfer and events_ all depend on the context, which goes last.
  Close();
  ForgetDevices();
  if (hotplug_) calls_.hotplug_deregister_callback(context_, *hotplug_);
  if (context_ == nullptr) return;
  if (transfer_ != nullptr) calls_.free_transfer(transfer_);
  events_.reset();
  calls_.exit(context_);
}

int LIBUSB_CALL LibusbHostDriver::OnHotplug(libusb_context*, libusb_device* device,
                                            libusb_hotplug_event event, void* driver) {
  auto* const self = static_cast<LibusbHostDriver*>(driver);
  std::vector<const libusb_device*>& boards = self->attached_boards_;
  // A device reported twice is noted once, since OpenPath compares the size of this list with the
  // index asked for. A departure is matched by address alone and needs no descriptor.
  const auto known = std::find(boards.begin(), boards.end(), device);
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    libusb_device_descriptor descriptor{};
    if (known == boards.end() &&
        self->calls_.get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
        KnownId({descriptor.idVendor, descriptor.idProduct})) {
      boards.push_back(device);
    }
  } else if (known != boards.end()) {
    boards.erase(known);
  }
  return 0;  // stays registered
}

OpenResult LibusbHostDriver::Open(const std::string& path) {
  libusb_device_handle* handle = nullptr;
  AttachedBoard found;
  const int result = OpenPath(path, handle, found);
  // Only a search that found nothing counts. After a refused open or a failed listing a device may
  // well be there, so KnowsNoDevice must not answer yes.
  found_none_ = result == LIBUSB_ERROR_NOT_FOUND;
  if (result == LIBUSB_ERROR_ACCESS && !access_hint_given_) {
    access_hint_given_ = true;
    // FindDevice filled `found` before the open was refused, so the hint can name the board.
    hints_ << AccessRefusedText(BoardName(found)) << std::flush;
  }
  if (result == LIBUSB_ERROR_ACCESS) return OpenResult::kRefused;
  if (result != LIBUSB_SUCCESS) return OpenResult::kAbsent;
  handle_ = handle;
  opened_board_ = found;
  return OpenResult::kOpened;
}

OpenResult LibusbHostDriver::OpenForWriting(const std::string& path) {
  libusb_device_handle* handle = nullptr;
  AttachedBoard found;
  const int result = OpenPath(path, handle, found);
  found_none_ = result == LIBUSB_ERROR_NOT_FOUND;
  if (result == LIBUSB_ERROR_ACCESS) return OpenResult::kRefused;
  if (result != LIBUSB_SUCCESS) return OpenResult::kAbsent;
  // The handle stays local until the claim succeeds. On failure it is closed here and handle_
  // stays null, since a handle_ that is set makes OpenPath refuse every further open.
  const int claim = calls_.claim_interface(handle, 0);
  if (claim != LIBUSB_SUCCESS) {
    calls_.close(handle);
    return claim == LIBUSB_ERROR_BUSY ? OpenResult::kBusy : OpenResult::kAbsent;
  }
  handle_ = handle;
  claimed_ = true;
  opened_board_ = found;
  return OpenResult::kOpened;
}

int LibusbHostDriver::OpenPath(const std::string& path, libusb_device_handle*& handle,
                               AttachedBoard& found) {
  // One device at a time: a second open without Close fails here, and both callers report it as
  // kAbsent.
  if (context_ == nullptr || handle_ != nullptr) return LIBUSB_ERROR_OTHER;
  const std::optional<unsigned> index = DeviceIndexFromPath(path);
  notified_path_ = index.has_value();
  if (!index && !ParseBoardSelector(path)) return LIBUSB_ERROR_NOT_FOUND;
  // The index counts from 0: with one board attached, index 0 goes on to the listing and index 1
  // ends here.
  if (hotplug_ && index && attached_boards_.size() <= *index) return LIBUSB_ERROR_NOT_FOUND;

  if (const int listed = ListDevices(); listed != LIBUSB_SUCCESS) return listed;
  libusb_device* const device = FindDevice(kept_list_, kept_count_, path, found);
  // `device` is borrowed from the kept list, so the list may be freed only after the open. When
  // nothing matched and the driver is told of changes without hotplug, the list stays, and the
  // next Open searches it again without asking the system.
  const int opened = device == nullptr ? LIBUSB_ERROR_NOT_FOUND : calls_.open(device, &handle);
  // A kept device that has gone before its change was told is looked for anew at the next Open.
  if (hotplug_ || !told_of_changes_ || opened == LIBUSB_ERROR_NO_DEVICE) ForgetDevices();
  return opened;
}

int LibusbHostDriver::ListDevices() {
  if (kept_list_ != nullptr) return LIBUSB_SUCCESS;
  libusb_device** list = nullptr;
  const ssize_t count = calls_.get_device_list(context_, &list);
  // A negative count is libusb's error code and becomes the result of the open.
  if (count < 0) return static_cast<int>(count);
  kept_list_ = list;
  kept_count_ = static_cast<std::size_t>(count);
  return LIBUSB_SUCCESS;
}

void LibusbHostDriver::ForgetDevices() {
  if (kept_list_ != nullptr) calls_.free_device_list(kept_list_, 1);
  // Cleared so that a second call frees nothing, and so that ListDevices lists anew.
  kept_list_ = nullptr;
  kept_count_ = 0;
}

libusb_device* LibusbHostDriver::FindDevice(libusb_device* const* list, std::size_t count,
                                            const std::string& path, AttachedBoard& found) const {
  const std::optional<unsigned> index = DeviceIndexFromPath(path);
  const std::optional<BoardSelector> selector = index ? std::nullopt : ParseBoardSelector(path);
  unsigned matches = 0;
  for (std::size_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (calls_.get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
    const AttachedBoard board{.id = korvo::UsbId{descriptor.idVendor, descriptor.idProduct},
                              .place = BusAddressText({calls_.get_bus_number(list[i]),
                                                       calls_.get_device_address(list[i])})};
    if (!Matches(selector, board)) continue;
    // A selector takes its first match. An index skips as many matches as its value: for index 1
    // the first match finds `matches` at 0 and only raises it to 1, and the second is returned.
    // `found` is left alone when nothing fits.
    if (!index || matches == *index) {
      found = board;
      return list[i];
    }
    ++matches;
  }
  return nullptr;
}

std::vector<AttachedBoard> LibusbHostDriver::ListBoards(
    const std::function<bool(korvo::UsbId)>& wanted) {
  std::vector<AttachedBoard> boards;
  if (context_ == nullptr || handle_ != nullptr) return boards;
  libusb_device** list = nullptr;
  const ssize_t count = calls_.get_device_list(context_, &list);
  if (count < 0) return boards;
  // Taken over only after the count was checked, as a failed listing leaves nothing to free.
  const DeviceList owned_list(calls_, list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (calls_.get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
    const korvo::UsbId id{descriptor.idVendor, descriptor.idProduct};
    if (!wanted(id)) continue;
    libusb_device_handle* handle = nullptr;
    // Only LIBUSB_ERROR_ACCESS marks the board as not accessible; a device that fails to open for
    // another reason is still listed as accessible.
    const int opened = calls_.open(list[i], &handle);
    if (opened == LIBUSB_SUCCESS) calls_.close(handle);
    boards.push_back({.id = id,
                      .place = BusAddressText(
                          {calls_.get_bus_number(list[i]), calls_.get_device_address(list[i])}),
                      .accessible = opened != LIBUSB_ERROR_ACCESS});
  }
  return boards;
}

void LibusbHostDriver::BeginTick() {
  // hotplug_ is set only after events_ was created, so events_ needs no check here.
  if (hotplug_) events_->Handle({});
}

void LibusbHostDriver::StartRequest(const VendorRequestRecord& record, OutputBuffer& output) {
  const bool to_host = record.direction == kDirectionToHost;
  // An outgoing request has just the one byte of record.data to send, so length 2 is refused; an
  // incoming one is bounded by the size of `output`.
  if (record.length > (to_host ? output.size() : 1)) {
    Refuse();
    return;
  }
  Submit(
      record, record.length, &record.data,
      to_host ? std::span<std::uint8_t>(output).first(record.length) : std::span<std::uint8_t>());
}

void LibusbHostDriver::StartMemoryRequest(VendorRequestRecord record,
                                          std::span<std::uint8_t> data) {
  if (data.empty() || data.size() > kMaxControlPiece) {
    Refuse();
    return;
  }
  const bool to_host = record.direction == kDirectionToHost;
  // The length comes from `data`, not from record.length. Bytes to send are copied before Submit
  // returns, but a buffer to read into must stay valid until the request has ended or been
  // cancelled.
  Submit(record, data.size(), data.data(), to_host ? data : std::span<std::uint8_t>());
}

void LibusbHostDriver::Refuse() {
  const std::lock_guard lock(transfer_mutex_);
  transfer_result_ = RequestResult::kFailed;
}

void LibusbHostDriver::Submit(const VendorRequestRecord& record, std::size_t length,
                              const std::uint8_t* sent, std::span<std::uint8_t> read) {
  std::unique_lock lock(transfer_mutex_);
  transfer_result_.reset();
  // While a transfer is in flight libusb uses transfer_ and its buffer, so neither may be filled
  // again.
  if (handle_ == nullptr || transfer_ == nullptr || transfer_in_flight_) {
    transfer_result_ = RequestResult::kFailed;
    return;
  }
  const bool to_host = record.direction == kDirectionToHost;
  // The setup packet must be written first: libusb_fill_control_transfer takes the transfer's
  // length from its wLength. The packet is 8 bytes and the data follow it, so a 64-byte piece
  // makes 72 bytes, exactly the size of transfer_buffer_.
  libusb_fill_control_setup(transfer_buffer_.data(),
                            to_host ? kRequestTypeVendorIn : kRequestTypeVendorOut, record.request,
                            record.value, record.index, static_cast<std::uint16_t>(length));
  if (!to_host) std::copy_n(sent, length, transfer_buffer_.begin() + LIBUSB_CONTROL_SETUP_SIZE);
  libusb_fill_control_transfer(transfer_, handle_, transfer_buffer_.data(),
                               &LibusbHostDriver::OnTransfer, this, kRequestTimeoutMs);
  transfer_output_ = read;
  // In flight before it is submitted: where another thread handles the events, the callback may
  // come before submit_transfer returns, and waits for the lock.
  transfer_in_flight_ = true;
  if (calls_.submit_transfer(transfer_) != LIBUSB_SUCCESS) {
    // A transfer that was not submitted gets no callback, so what OnTransfer would have cleared is
    // undone here.
    transfer_in_flight_ = false;
    transfer_output_ = {};
    transfer_result_ = RequestResult::kFailed;
    return;
  }
  lock.unlock();
  events_->Submitted();
}

void LIBUSB_CALL LibusbHostDriver::OnTransfer(libusb_transfer* transfer) {
  auto* const driver = static_cast<LibusbHostDriver*>(transfer->user_data);
  {
    const std::lock_guard lock(driver->transfer_mutex_);
    driver->transfer_in_flight_ = false;
    const int length = libusb_le16_to_cpu(libusb_control_transfer_get_setup(transfer)->wLength);
    // actual_length leaves out the setup packet, so it compares directly with wLength. A short
    // transfer fails even though its status is completed: 1 byte of 2 asked for gives kFailed, and
    // nothing is copied.
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED && transfer->actual_length == length) {
      // For a request that sent data transfer_output_ is empty, and this copies nothing.
      std::copy_n(libusb_control_transfer_get_data(transfer), driver->transfer_output_.size(),
                  driver->transfer_output_.begin());
      driver->transfer_result_ = RequestResult::kDone;
    } else if (transfer->status == LIBUSB_TRANSFER_TIMED_OUT) {
      driver->transfer_result_ = RequestResult::kTimedOut;
    } else {
      driver->transfer_result_ = RequestResult::kFailed;
    }
    driver->transfer_output_ = {};
  }
  // Called after the result is stored and the lock released, so a thread woken by it finds the
  // request finished.
  driver->events_->Ended();
}

bool LibusbHostDriver::TransferInFlight() const {
  const std::lock_guard lock(transfer_mutex_);
  return transfer_in_flight_;
}

std::optional<RequestResult> LibusbHostDriver::RequestEnded() {
  // TransferInFlight releases the lock before Handle runs. Where the caller's thread handles the
  // events, OnTransfer runs inside Handle and takes the same lock, which would deadlock if it were
  // still held here.
  if (TransferInFlight()) events_->Handle({});
  const std::lock_guard lock(transfer_mutex_);
  if (transfer_in_flight_) return std::nullopt;
  // Hands the result out once: a further call gives nothing until another request has ended.
  return std::exchange(transfer_result_, std::nullopt);
}

// Returns only after the callback has run, since until then libusb may use the transfer and its
// buffer, and OnTransfer may write to the caller's memory.
void LibusbHostDriver::CancelRequest() {
  if (TransferInFlight()) {
    // Refused for a transfer that has ended but whose end libusb has not handled yet: either
    // way its callback comes with the next event handling.
    calls_.cancel_transfer(transfer_);
    // libusb ends the transfer at its timeout at the latest; the limit only bounds each round.
    while (TransferInFlight()) {
      events_->Handle({.tv_sec = 0, .tv_usec = kRequestTimeoutMs * 1000});
    }
  }
  const std::lock_guard lock(transfer_mutex_);
  // Drops the cancelled transfer's result, or one that was ready but not collected, so that it is
  // not taken for a later request's.
  transfer_result_.reset();
}

std::optional<WaitSource> LibusbHostDriver::Events() const {
  return events_ ? events_->Source() : std::nullopt;
}

void LibusbHostDriver::HandleEvents() {
  if (events_) events_->Handle({});
}

bool LibusbHostDriver::KnowsNoDevice() const {
  // attached_boards_ holds only boards of the known IDs and is consulted only for index paths, so
  // for a path of another form its being empty proves nothing.
  if (hotplug_) return notified_path_ && attached_boards_.empty();
  // Until someone tells of changes, a device could arrive unnoticed, so the last failed Open
  // settles nothing.
  return told_of_changes_ && found_none_;
}

void LibusbHostDriver::DevicesChanged() {
  told_of_changes_ = true;
  // Makes KnowsNoDevice answer no again, and with the list dropped the next Open looks at the
  // devices as they are now.
  found_none_ = false;
  ForgetDevices();
}

void LibusbHostDriver::Close() {
  if (handle_ == nullptr) return;
  // The transfer in flight uses the handle, so it must end before the interface is released and
  // the handle closed. Clearing claimed_ keeps a later Open, which claims nothing, from releasing
  // an interface it does not hold.
  CancelRequest();
  if (std::exchange(claimed_, false)) calls_.release_interface(handle_, 0);
  calls_.close(handle_);
  handle_ = nullptr;
}

}  // namespace wiremon
