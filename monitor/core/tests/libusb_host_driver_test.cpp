/*
 * Checks how the driver turns open, request and listing calls into libusb calls, by handing it a
 * table of functions that act on an in-memory bus instead of real hardware. A test sets up devices
 * and result codes in that bus, drives the driver directly or through a reader, then compares the
 * recorded transfers and the counts of lists, opens, closes and claims. Nothing runs in the
 * background: transfers end and notifications arrive only when the driver handles events. The fake
 * functions find the bus through one static pointer, so a test has one bus at a time and declares
 * it before the driver, which is then destroyed first.
 */
#include "libusb_host_driver.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "controller_reader.h"

namespace wiremon {
namespace {

// A USB bus behind the libusb calls the driver makes. Devices and handles are addresses inside
// this object, never dereferenced by the driver.
struct FakeUsb {
  // One control transfer as its setup packet described it, with the 16-bit fields already turned
  // from the little-endian order of the bus into host order, so that tests compare plain numbers.
  struct Transfer {
    std::uint8_t request_type, request;
    std::uint16_t value, index, length;
    unsigned timeout;
    std::uint8_t sent;  // first data byte of a transfer to the device
    std::vector<std::uint8_t> sent_bytes;  // all of them
  };

  // Configuration.
  int init_result = LIBUSB_SUCCESS;
  // A device's index here is its position everywhere else: in `opened`, in `pending` and, plus
  // one, in its bus address. Entries are never erased, so a position stays valid for the whole
  // test.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> devices;  // vendor, product
  int open_result = LIBUSB_SUCCESS;
  // Zero or more is the number of bytes reported as moved, which may be fewer than asked for; a
  // negative value is a libusb error code that HandleEvents turns into a transfer status.
  std::optional<int> transfer_result;  // default: all bytes moved
  // The first byte of a read's answer; the following ones count up from it, so a five-byte read
  // yields 0x42 to 0x46 and a misplaced byte shows.
  std::uint8_t reply = 0x42;
  bool hotplug = false;  // whether libusb has hotplug notifications
  int register_result = LIBUSB_SUCCESS;
  int claim_result = LIBUSB_SUCCESS;

  // What happened.
  int inits = 0, exits = 0, lists = 0, frees = 0, closes = 0;
  // Holds attempts, not successes: a position is noted before `open_result` is looked at, so a
  // refused open is listed too.
  std::vector<std::size_t> opened;  // device positions
  std::vector<Transfer> transfers;
  int open_handles = 0;
  int claims = 0;           // interfaces claimed and not released
  int event_handlings = 0;  // with no transfer in flight: for hotplug notifications alone

  // The asynchronous transfer in flight, and how it ends. Each transfer submitted is recorded in
  // `transfers`. It completes with `transfer_result` at the event
  // handling after `answer_after_handlings` others; with `never_answers`, a handling makes libusb's
  // timer descriptor readable, as when the transfer's time has run out, and the handling that
  // then finds it so ends the transfer as timed out. A cancelled one ends at the
  // next handling.
  int answer_after_handlings = 0;
  bool never_answers = false;
  int submit_result = LIBUSB_SUCCESS;
  libusb_transfer* in_flight = nullptr;
  // Set back to 0 by each accepted submission. HandleEvents compares it before raising it, so with
  // `answer_after_handlings` at 2 the handlings that see 0 and 1 leave the transfer running and
  // the third completes it.
  int handlings_in_flight = 0;
  bool cancelled = false;
  int cancels = 0;  // cancels of the transfer in flight
  int waits = 0;  // event handlings that may wait
  int timeouts = 0;  // transfers ended by the timer
  int allocated_transfers = 0;
  // The pollfd notifiers the driver set.
  libusb_pollfd_added_cb added = nullptr;
  libusb_pollfd_removed_cb removed = nullptr;
  void* pollfd_data = nullptr;
  // Non-blocking, because HandleEvents reads it to learn whether the time has run out: with the
  // counter at 0 the read must fail at once and not hang the test. A successful read sets the
  // counter back to 0.
  int timer = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // libusb's descriptor for timeouts
  // Must stay declared after `timer`: members are initialised in the order of declaration, and
  // this one copies the descriptor's number.
  std::vector<libusb_pollfd> pollfds = {{timer, POLLIN}};

  // The registered hotplug callback, and the notifications that the next event handling delivers.
  libusb_hotplug_callback_fn callback = nullptr;
  void* callback_data = nullptr;
  int callback_vendor = 0, callback_product = 0;
  // Position and event, queued by Attach and Detach or by a test itself. Until the next event
  // handling the driver cannot know of them, although the device list has already changed.
  std::vector<std::pair<std::size_t, libusb_hotplug_event>> pending;
  static constexpr libusb_hotplug_callback_handle kCallbackHandle = 7;

  // The address of element i stands for device i. This limits a test to 16 devices, detached ones
  // included, since they keep their places; `at` throws beyond that.
  std::array<char, 16> device_tokens{};
  char context_token = 0, handle_token = 0;

  // The functions in the call table are static and get no pointer to the bus, so they reach it
  // through this one. The constructor sets it and the destructor clears it.
  static FakeUsb* current;

  libusb_device* Device(std::size_t i) {
    return reinterpret_cast<libusb_device*>(&device_tokens.at(i));
  }
  // The inverse of Device: the distance of the pointer from the start of the tokens. It holds only
  // for pointers that Device made.
  std::size_t Position(libusb_device* device) {
    return static_cast<std::size_t>(reinterpret_cast<char*>(device) - device_tokens.data());
  }

  // Counts the attempt even when it is to fail, so a test can tell a context that could not be
  // made from one that was never asked for.
  static int Init(libusb_context** context) {
    ++current->inits;
    *context = reinterpret_cast<libusb_context*>(&current->context_token);
    return current->init_result;
  }
  static void Exit(libusb_context*) {
    EXPECT_EQ(current->callback, nullptr) << "hotplug callback still registered";
    ++current->exits;
  }
  // Like libusb's, the list ends with a null pointer, hence one element more than there are
  // devices, while the returned count leaves that element out. The caller owns the array until it
  // passes it to FreeDeviceList, so `lists` less `frees` is the number of lists still held.
  static ssize_t GetDeviceList(libusb_context*, libusb_device*** list) {
    ++current->lists;
    auto* devices = new libusb_device*[current->devices.size() + 1];
    for (std::size_t i = 0; i < current->devices.size(); ++i) devices[i] = current->Device(i);
    devices[current->devices.size()] = nullptr;
    *list = devices;
    return static_cast<ssize_t>(current->devices.size());
  }
  static void FreeDeviceList(libusb_device** list, int unref) {
    // A libusb list holds a reference to each of its devices; with 0 here the driver would keep
    // those references and leak the devices.
    EXPECT_EQ(unref, 1);
    ++current->frees;
    delete[] list;
  }
  // Fills in the two IDs and leaves the other fields of the descriptor as they were, so a driver
  // that went by another field would read whatever its own variable held.
  static int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    const auto [vendor, product] = current->devices.at(current->Position(device));
    descriptor->idVendor = vendor;
    descriptor->idProduct = product;
    return LIBUSB_SUCCESS;
  }
  static int Open(libusb_device* device, libusb_device_handle** handle) {
    current->opened.push_back(current->Position(device));
    if (current->open_result != LIBUSB_SUCCESS) return current->open_result;
    ++current->open_handles;
    *handle = reinterpret_cast<libusb_device_handle*>(&current->handle_token);
    return LIBUSB_SUCCESS;
  }
  // The comparison with the one handle that Open gives out also catches a close without an open
  // device, which would pass a null pointer.
  static void Close(libusb_device_handle* handle) {
    EXPECT_EQ(handle, reinterpret_cast<libusb_device_handle*>(&current->handle_token));
    ++current->closes;
    --current->open_handles;
  }
  static int HasCapability(std::uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_HOTPLUG && current->hotplug ? 1 : 0;
  }
  // Applies the IDs given at registration, as libusb does before it calls back. Meaningful only
  // while a callback is registered; the wildcard lets any ID through.
  bool Matches(std::size_t i) const {
    const auto matches = [](int wanted, std::uint16_t id) {
      return wanted == LIBUSB_HOTPLUG_MATCH_ANY || wanted == id;
    };
    return matches(callback_vendor, devices.at(i).first) &&
           matches(callback_product, devices.at(i).second);
  }
  static int RegisterCallback(libusb_context* context, int events, int flags, int vendor,
                              int product, int device_class, libusb_hotplug_callback_fn callback,
                              void* data, libusb_hotplug_callback_handle* handle) {
    EXPECT_EQ(events, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    EXPECT_EQ(device_class, LIBUSB_HOTPLUG_MATCH_ANY);
    // A refused registration leaves `callback` null, so later Attach and Detach calls queue
    // nothing and the driver has to find devices by listing.
    if (current->register_result != LIBUSB_SUCCESS) return current->register_result;
    current->callback = callback;
    current->callback_data = data;
    current->callback_vendor = vendor;
    current->callback_product = product;
    *handle = kCallbackHandle;
    // With this flag the devices already present are announced from inside the registration call,
    // not at the next event handling. That is how a driver knows its boards before its first tick.
    if ((flags & LIBUSB_HOTPLUG_ENUMERATE) != 0) {
      for (std::size_t i = 0; i < current->devices.size(); ++i) {
        if (current->Matches(i)) {
          callback(context, current->Device(i), LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, data);
        }
      }
    }
    return LIBUSB_SUCCESS;
  }
  static void DeregisterCallback(libusb_context*, libusb_hotplug_callback_handle handle) {
    EXPECT_EQ(handle, kCallbackHandle);
    current->callback = nullptr;
  }
  // One round of libusb's event handling. Queued hotplug notifications go out first, then the
  // transfer in flight, if there is one, moves one step towards its end. It never blocks: a
  // timeout that would permit waiting is merely counted in `waits`.
  static int HandleEvents(libusb_context* context, timeval* timeout, int* completed) {
    EXPECT_NE(timeout, nullptr);
    EXPECT_EQ(completed, nullptr);
    const bool may_wait = timeout != nullptr && (timeout->tv_sec != 0 || timeout->tv_usec != 0);
    if (may_wait) ++current->waits;
    // Looked at before the notifications go out, so that the count covers handlings made with no
    // transfer running at their start. Waiting then could last for the whole timeout with nothing
    // to end it, hence the expectation.
    if (current->in_flight == nullptr) {
      EXPECT_FALSE(may_wait) << "waits with nothing in flight";
      ++current->event_handlings;
    }
    // The queue is emptied before the first callback runs, so each notification is delivered once.
    // A departed device already has the IDs 0:0 by now, so the callback cannot recognise a leaving
    // board by its descriptor and has to go by the device pointer.
    for (const auto& [i, event] : std::exchange(current->pending, {})) {
      current->callback(context, current->Device(i), event, current->callback_data);
    }
    if (libusb_transfer* const transfer = current->in_flight) {
      const bool answers = !current->never_answers &&
                           current->handlings_in_flight++ >= current->answer_after_handlings;
      // Comes before the other endings, so a cancelled transfer is reported as cancelled even if
      // its answer would have been due in this same handling.
      if (current->cancelled) {
        current->Complete(LIBUSB_TRANSFER_CANCELLED, 0);
      } else if (current->never_answers) {
        std::uint64_t expiries = 0;
        // Two handlings make a timeout. In the first the counter is 0, the read fails and the
        // write below makes the descriptor readable; in the second the read yields its 8 bytes and
        // the transfer ends as timed out. A driver that watches the descriptor therefore wakes up
        // in between.
        if (read(current->timer, &expiries, sizeof expiries) == sizeof expiries) {
          ++current->timeouts;
          current->Complete(LIBUSB_TRANSFER_TIMED_OUT, 0);
        } else {
          const std::uint64_t expiry = 1;
          EXPECT_EQ(write(current->timer, &expiry, sizeof expiry), 8);
        }
      } else if (answers) {
        const int length = libusb_le16_to_cpu(libusb_control_transfer_get_setup(transfer)->wLength);
        // Without a configured result all bytes count as moved. With `transfer_result` at 63 and a
        // length of 64 the transfer still completes, but short, and it is for the driver to
        // notice.
        const int result = current->transfer_result.value_or(length);
        // A finished asynchronous transfer carries a status, not an error code, so the codes are
        // translated here. Negative codes without a case of their own, such as LIBUSB_ERROR_IO,
        // become the general error status.
        switch (result) {
          case LIBUSB_ERROR_TIMEOUT: current->Complete(LIBUSB_TRANSFER_TIMED_OUT, 0); break;
          case LIBUSB_ERROR_PIPE: current->Complete(LIBUSB_TRANSFER_STALL, 0); break;
          case LIBUSB_ERROR_NO_DEVICE: current->Complete(LIBUSB_TRANSFER_NO_DEVICE, 0); break;
          default:
            if (result < 0) {
              current->Complete(LIBUSB_TRANSFER_ERROR, 0);
            } else {
              // A read gets the reply, then the bytes after it.
              if ((libusb_control_transfer_get_setup(transfer)->bmRequestType & 0x80) != 0) {
                // The whole length is filled even when `result` is smaller. A driver that ignored
                // the actual length would hand out 0x42 for a read of 0 bytes, and the tests that
                // expect 0xFF there would fail.
                for (int i = 0; i < length; ++i) {
                  libusb_control_transfer_get_data(transfer)[i] =
                      static_cast<std::uint8_t>(current->reply + i);
                }
              }
              current->Complete(LIBUSB_TRANSFER_COMPLETED, result);
            }
        }
      }
    }
    return LIBUSB_SUCCESS;
  }
  void Complete(libusb_transfer_status status, int length) {
    // `in_flight` is cleared before the callback runs, because the callback may free the transfer
    // or submit it again, and both check that nothing is in flight. After the callback the
    // transfer must not be touched.
    libusb_transfer* const transfer = std::exchange(in_flight, nullptr);
    transfer->status = status;
    transfer->actual_length = length;
    transfer->callback(transfer);
  }

  // The count of isochronous packets is 0 for a control transfer. The empty braces zero the
  // fields, so one that the driver forgets to set has a defined value.
  static libusb_transfer* AllocTransfer(int packets) {
    EXPECT_EQ(packets, 0);
    ++current->allocated_transfers;
    return new libusb_transfer{};
  }
  // Freeing a transfer that libusb still works on is undefined, so the driver has to see it end
  // first, if need be by cancelling it and handling events.
  static void FreeTransfer(libusb_transfer* transfer) {
    EXPECT_EQ(current->in_flight, nullptr) << "freed in flight";
    --current->allocated_transfers;
    delete transfer;
  }
  // Checks that the transfer is a control transfer on endpoint 0 of the opened device and records
  // it. The answer is not prepared here but when events are handled, so a test may still change
  // the results after submission.
  static int SubmitTransfer(libusb_transfer* transfer) {
    EXPECT_EQ(current->in_flight, nullptr);
    EXPECT_EQ(transfer->type, LIBUSB_TRANSFER_TYPE_CONTROL);
    EXPECT_EQ(transfer->endpoint, 0);
    EXPECT_EQ(transfer->dev_handle,
              reinterpret_cast<libusb_device_handle*>(&current->handle_token));
    const libusb_control_setup* setup = libusb_control_transfer_get_setup(transfer);
    const unsigned char* data = libusb_control_transfer_get_data(transfer);
    // Recorded before `submit_result` is looked at, so a refused submission also appears in
    // `transfers`. For a read the data part holds nothing yet, so `sent` is 0 and `sent_bytes` is
    // empty.
    current->transfers.push_back(
        {setup->bmRequestType, setup->bRequest, libusb_le16_to_cpu(setup->wValue),
         libusb_le16_to_cpu(setup->wIndex), libusb_le16_to_cpu(setup->wLength), transfer->timeout,
         (setup->bmRequestType & 0x80) == 0 && setup->wLength > 0 ? data[0] : std::uint8_t{0},
         (setup->bmRequestType & 0x80) == 0
             ? std::vector<std::uint8_t>(data, data + libusb_le16_to_cpu(setup->wLength))
             : std::vector<std::uint8_t>{}});
    // The setup packet lies in front of the data in one buffer and counts in its length: a read of
    // one byte makes 8 + 1 = 9.
    EXPECT_EQ(transfer->length, static_cast<int>(LIBUSB_CONTROL_SETUP_SIZE + setup->wLength));
    if (current->submit_result != LIBUSB_SUCCESS) return current->submit_result;
    current->in_flight = transfer;
    current->handlings_in_flight = 0;
    current->cancelled = false;
    return LIBUSB_SUCCESS;
  }
  // Only marks the transfer. As in libusb, the cancel is a request, and the transfer belongs to
  // the library until an event handling has called its callback; the driver must handle events
  // before it frees the transfer or closes the device.
  static int CancelTransfer(libusb_transfer* transfer) {
    if (transfer != current->in_flight) return LIBUSB_ERROR_NOT_FOUND;
    ++current->cancels;
    current->cancelled = true;
    return LIBUSB_SUCCESS;
  }
  static const libusb_pollfd** GetPollfds(libusb_context*) {
    // The array is new and ends with a null pointer, but its elements point into `pollfds`.
    // FreePollfds therefore releases the array alone, and `pollfds` must not grow while a list is
    // in use.
    auto* list = new const libusb_pollfd*[current->pollfds.size() + 1];
    for (std::size_t i = 0; i < current->pollfds.size(); ++i) list[i] = &current->pollfds[i];
    list[current->pollfds.size()] = nullptr;
    return list;
  }
  static void FreePollfds(const libusb_pollfd** list) { delete[] list; }
  // Stores whatever it is given, null pointers included: that is how a driver takes its notifiers
  // back before it goes.
  static void SetPollfdNotifiers(libusb_context*, libusb_pollfd_added_cb added,
                                 libusb_pollfd_removed_cb removed, void* data) {
    current->added = added;
    current->removed = removed;
    current->pollfd_data = data;
  }

  // Every device on bus 1, at its position plus one.
  static std::uint8_t GetBusNumber(libusb_device*) { return 1; }
  static std::uint8_t GetDeviceAddress(libusb_device* device) {
    return static_cast<std::uint8_t>(current->Position(device) + 1);
  }
  static int ClaimInterface(libusb_device_handle*, int interface) {
    EXPECT_EQ(interface, 0);
    // Counts successful claims only, while ReleaseInterface always counts down. Releasing after a
    // refused claim would thus drive the count below zero.
    if (current->claim_result == LIBUSB_SUCCESS) ++current->claims;
    return current->claim_result;
  }
  static int ReleaseInterface(libusb_device_handle*, int interface) {
    EXPECT_EQ(interface, 0);
    --current->claims;
    return LIBUSB_SUCCESS;
  }

  // A device plugged in; notified when it matches the registration.
  void Attach(std::pair<std::uint16_t, std::uint16_t> ids) {
    // Appended first, because Matches looks the device up by its position. From here on a listing
    // finds the device, while the notification waits for the next event handling; tests use that
    // gap to show when the driver takes an arrival in.
    devices.push_back(ids);
    if (callback != nullptr && Matches(devices.size() - 1)) {
      pending.emplace_back(devices.size() - 1, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    }
  }
  // The device at position `i` pulled: it leaves the list (its place stays, under no ID).
  void Detach(std::size_t i) {
    // Matched before the IDs are wiped below, or a registration for particular IDs would never
    // hear of the departure.
    if (callback != nullptr && Matches(i)) {
      pending.emplace_back(i, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    }
    // Wiped and not erased: erasing would shift the devices behind it and give their pointers to
    // other devices. The entry still appears in listings, with IDs that no test looks for.
    devices.at(i) = {0, 0};
  }

  // The order of the entries is what ties a function to its call. Several have the same signature,
  // such as ClaimInterface and ReleaseInterface, and swapping those would compile.
  static constexpr LibusbCalls kCalls{&Init,
                                      &Exit,
                                      &GetDeviceList,
                                      &FreeDeviceList,
                                      &GetDeviceDescriptor,
                                      &Open,
                                      &Close,
                                      &HasCapability,
                                      &RegisterCallback,
                                      &DeregisterCallback,
                                      &HandleEvents,
                                      &AllocTransfer,
                                      &FreeTransfer,
                                      &SubmitTransfer,
                                      &CancelTransfer,
                                      &GetPollfds,
                                      &FreePollfds,
                                      &SetPollfdNotifiers,
                                      &GetBusNumber,
                                      &GetDeviceAddress,
                                      &ClaimInterface,
                                      &ReleaseInterface};

  FakeUsb() { current = this; }
  ~FakeUsb() {
    current = nullptr;
    close(timer);
  }
};

FakeUsb* FakeUsb::current = nullptr;

constexpr std::pair<std::uint16_t, std::uint16_t> kBoard{0x0547, 0x2131};

// A read of one byte at `address`. Direction 1 means from the device to the host, and `data` has
// no use in that direction.
VendorRequestRecord ReadRecord(std::uint16_t address) {
  return {.request = 0xA0, .value = address, .index = 0, .length = 1, .direction = 1, .data = 0};
}

TEST(LibusbHostDriver, ReadRecordTravelsAsAVendorControlTransferToTheHost) {
  FakeUsb usb;
  usb.devices = {kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);

  ASSERT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
  // Preset to 0xFF so that a byte the driver fails to write is told apart from the 0x42 of the
  // reply.
  OutputBuffer output{0xFF, 0xFF};
  EXPECT_EQ(driver.Request(ReadRecord(0x0119), output), RequestResult::kDone);
  driver.Close();

  ASSERT_EQ(usb.transfers.size(), 1u);
  const FakeUsb::Transfer& t = usb.transfers[0];
  // In USB's request type bit 7 is the direction and 0x40 marks a vendor request to the device:
  // 0x80 + 0x40 = 0xC0 for a read, 0x40 alone for a write.
  EXPECT_EQ(t.request_type, 0xC0);
  EXPECT_EQ(t.request, 0xA0);
  EXPECT_EQ(t.value, 0x0119);
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.length, 1);
  EXPECT_EQ(t.timeout, 100u);  // ample for a healthy board, short enough to keep the window alive
  EXPECT_EQ(output[0], 0x42);
  EXPECT_EQ(usb.closes, 1);
  EXPECT_EQ(hints.str(), "");
}

TEST(LibusbHostDriver, RecordToTheDeviceSendsItsDataByte) {
  FakeUsb usb;
  usb.devices = {kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ASSERT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
  OutputBuffer output{0xFF, 0xFF};
  EXPECT_EQ(driver.Request(
                {.request = 0xA0, .value = 0xE600, .index = 2, .length = 1, .direction = 0,
                 .data = 0x01},
                output),
            RequestResult::kDone);
  ASSERT_EQ(usb.transfers.size(), 1u);
  EXPECT_EQ(usb.transfers[0].request_type, 0x40);
  EXPECT_EQ(usb.transfers[0].value, 0xE600);
  EXPECT_EQ(usb.transfers[0].index, 2);
  EXPECT_EQ(usb.transfers[0].sent, 0x01);
  // A write has no answer, so both bytes must keep their preset value.
  EXPECT_EQ(output, (OutputBuffer{0xFF, 0xFF}));
}

TEST(LibusbHostDriver, AMemoryRequestMovesUpTo64BytesInOneTransfer) {
  FakeUsb usb;
  usb.devices = {kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ASSERT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
  EXPECT_EQ(driver.MaxMemoryPiece(), 64u);
  std::vector<std::uint8_t> piece(64);
  // Steps of 3 reach 189 at the last byte, below 256, so all 64 values differ and a shifted or
  // repeated byte would show in the comparison.
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<std::uint8_t>(i * 3);
  const VendorRequestRecord write{.request = 0xA0, .value = 0x1FC0, .direction = 0};
  EXPECT_EQ(driver.MemoryRequest(write, piece), RequestResult::kDone);
  std::vector<std::uint8_t> read(5);
  EXPECT_EQ(driver.MemoryRequest({.request = 0xA0, .value = 0x0100, .direction = 1}, read),
            RequestResult::kDone);
  // One byte past the largest piece, and then no byte at all: both are refused before anything is
  // submitted, which is why two transfers, not four, are expected below.
  std::vector<std::uint8_t> too_long(65);
  EXPECT_EQ(driver.MemoryRequest(write, too_long), RequestResult::kFailed);
  EXPECT_EQ(driver.MemoryRequest(write, {}), RequestResult::kFailed);

  ASSERT_EQ(usb.transfers.size(), 2u);
  EXPECT_EQ(usb.transfers[0].request_type, 0x40);
  EXPECT_EQ(usb.transfers[0].request, 0xA0);
  EXPECT_EQ(usb.transfers[0].value, 0x1FC0);
  EXPECT_EQ(usb.transfers[0].index, 0);
  EXPECT_EQ(usb.transfers[0].length, 64);
  EXPECT_EQ(usb.transfers[0].sent_bytes, piece);
  EXPECT_EQ(usb.transfers[1].request_type, 0xC0);
  EXPECT_EQ(usb.transfers[1].value, 0x0100);
  EXPECT_EQ(usb.transfers[1].length, 5);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{0x42, 0x43, 0x44, 0x45, 0x46}));

  usb.transfer_result = 63;  // a short transfer is no success
  EXPECT_EQ(driver.MemoryRequest(write, piece), RequestResult::kFailed);
  usb.transfer_result = LIBUSB_ERROR_TIMEOUT;
  EXPECT_EQ(driver.MemoryRequest(write, piece), RequestResult::kTimedOut);
}

TEST(LibusbHostDriver, LengthsBeyondTheBuffersAreRefusedWithoutATransfer) {
  FakeUsb usb;
  usb.devices = {kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ASSERT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
  OutputBuffer output{};
  VendorRequestRecord in = ReadRecord(0x0119);
  // A read of 3 bytes does not fit the two bytes of the output buffer, and a write of 2 needs more
  // than the one data byte a record carries. Each exceeds its limit by one.
  in.length = 3;
  VendorRequestRecord out = in;
  out.direction = 0;
  out.length = 2;
  EXPECT_EQ(driver.Request(in, output), RequestResult::kFailed);
  EXPECT_EQ(driver.Request(out, output), RequestResult::kFailed);
  EXPECT_TRUE(usb.transfers.empty());
}

TEST(LibusbHostDriver, PathIndexSelectsTheNthBoardAmongOtherDevices) {
  FakeUsb usb;
  // The boards are at positions 1, 3 and 5. Between them stand a device with the same vendor but
  // another product and one with both IDs swapped, which a comparison of half the ID or in the
  // wrong order would count as boards.
  usb.devices = {{0x1d6b, 0x0002}, kBoard, {0x0547, 0x2235}, kBoard, {0x2131, 0x0547}, kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {R"(\\.\korvo-0)", 1}, {R"(\\.\korvo-1)", 3}, {R"(\\.\korvo-2)", 5},
      {R"(\\.\korvo-3)", std::nullopt}};
  for (const auto& [path, position] : cases) {
    SCOPED_TRACE(path);
    usb.opened.clear();
    EXPECT_EQ(driver.Open(path), position ? OpenResult::kOpened : OpenResult::kAbsent);
    // Also called after an open that failed, so closing without an open device must be allowed and
    // must not reach libusb's close.
    driver.Close();
    if (position) {
      EXPECT_EQ(usb.opened, std::vector<std::size_t>{*position});
    } else {
      EXPECT_TRUE(usb.opened.empty());
    }
  }
  EXPECT_EQ(usb.lists, usb.frees);
}

TEST(LibusbHostDriver, OnlyKorvoPathsNameADevice) {
  EXPECT_EQ(DeviceIndexFromPath(R"(\\.\korvo-0)"), 0u);
  EXPECT_EQ(DeviceIndexFromPath(R"(\\.\korvo-12)"), 12u);
  // The index must be plain digits up to the end of the path: no sign, no trailing space, and the
  // prefix in lower case. The long number exceeds 4294967295, the most that 32 bits hold, and is
  // refused, not cut down to some other index.
  for (const char* path : {R"(\\.\korvo-)", R"(\\.\korvo-x)", R"(\\.\korvo--1)", R"(\\.\korvo-+1)",
                           R"(\\.\korvo-0 )", "korvo-0", R"(\\.\KORVO-0)", R"(\\.\korvo-99999999999)",
                           ""}) {
    EXPECT_EQ(DeviceIndexFromPath(path), std::nullopt) << path;
  }
}

TEST(LibusbHostDriver, EveryReadOpensAndClosesTheBoardInOneContext) {
  FakeUsb usb;
  usb.devices = {kBoard};
  std::ostringstream hints;
  {
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    ControllerReader reader(driver, kDevicePath);
    // Three addresses, 0x0119 to 0x011B, each with a listing, an open and a close of its own,
    // while the context lives as long as the driver. An exit counted inside this block would mean
    // a context made per read.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.ReadControllerByte(0x0119 + i), 0x42);
    EXPECT_EQ(usb.opened.size(), 3u);
    EXPECT_EQ(usb.closes, 3);
    EXPECT_EQ(usb.lists, 3);
    EXPECT_EQ(usb.frees, 3);
    EXPECT_EQ(usb.open_handles, 0);
    EXPECT_EQ(usb.exits, 0);
  }
  EXPECT_EQ(usb.inits, 1);
  EXPECT_EQ(usb.exits, 1);
}

// Only libusb's timeout ends the tick, for the synchronous and the asynchronous read alike.
TEST(LibusbHostDriver, OnlyATransferThatRunsIntoTheTimeoutCountsAsTimedOut) {
  const std::pair<int, RequestResult> cases[] = {
      {1, RequestResult::kDone},
      {0, RequestResult::kFailed},
      {LIBUSB_ERROR_TIMEOUT, RequestResult::kTimedOut},
      {LIBUSB_ERROR_PIPE, RequestResult::kFailed},
      {LIBUSB_ERROR_NO_DEVICE, RequestResult::kFailed},
      {LIBUSB_ERROR_IO, RequestResult::kFailed}};
  for (const auto& [transferred, result] : cases) {
    SCOPED_TRACE(transferred);
    FakeUsb usb;
    usb.devices = {kBoard};
    usb.transfer_result = transferred;
    std::ostringstream hints;
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    ASSERT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
    OutputBuffer output{};
    EXPECT_EQ(driver.Request(ReadRecord(0x0119), output), result);

    // The same status through the asynchronous path.
    OutputBuffer started{0xFF, 0xFF};
    driver.StartRequest(ReadRecord(0x0119), started);
    // One call is enough, since `answer_after_handlings` is 0 and the first event handling
    // completes the transfer.
    EXPECT_EQ(driver.RequestEnded(), result);
    // Whatever the failure, the buffer keeps its preset value: the byte is handed over only when
    // the request is done.
    EXPECT_EQ(started[0], result == RequestResult::kDone ? 0x42 : 0xFF);
    driver.Close();
  }
}

TEST(LibusbHostDriver, FailedTransfersYieldFFAndStillClose) {
  for (const int result : std::array<int, 4>{0, LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_PIPE,
                                            LIBUSB_ERROR_NO_DEVICE}) {
    SCOPED_TRACE(result);
    FakeUsb usb;
    usb.devices = {kBoard};
    usb.transfer_result = result;
    std::ostringstream hints;
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    ControllerReader reader(driver, kDevicePath);
    EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
    EXPECT_EQ(usb.closes, 1);
    EXPECT_EQ(hints.str(), "");
  }
}

TEST(LibusbHostDriver, RefusedAccessGivesOneHintPerRunAndNoOtherError) {
  FakeUsb usb;
  usb.devices = {kBoard};
  usb.open_result = LIBUSB_ERROR_ACCESS;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader reader(driver, kDevicePath);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  // A refused open gives no handle, so there is nothing to close; the transfers must stay empty
  // for the same reason.
  EXPECT_EQ(usb.closes, 0);
  EXPECT_TRUE(usb.transfers.empty());
  const std::string text = hints.str();
  // Five refused reads, one line of text. Counting line ends shows both that the hint came and
  // that it was not repeated.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("0547:2131"), std::string::npos) << text;
  EXPECT_NE(text.find("70-korvo.rules"), std::string::npos) << text;
}

TEST(LibusbHostDriver, OtherOpenFailuresStaySilent) {
  FakeUsb usb;
  usb.devices = {kBoard};
  usb.open_result = LIBUSB_ERROR_BUSY;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  EXPECT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kAbsent);
  EXPECT_EQ(hints.str(), "");
}

TEST(LibusbHostDriver, WithoutAContextNothingIsTried) {
  FakeUsb usb;
  usb.devices = {kBoard};
  usb.init_result = LIBUSB_ERROR_OTHER;
  std::ostringstream hints;
  {
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    EXPECT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kAbsent);
  }
  EXPECT_EQ(usb.lists, 0);
  // A context that could not be made must not be given to libusb's exit either.
  EXPECT_EQ(usb.exits, 0);
}

TEST(LibusbHostDriver, WithHotplugNoBoardMeansNoListingAndNoWait) {
  FakeUsb usb;
  usb.hotplug = true;
  usb.devices = {{0x1d6b, 0x0002}, {0x0547, 0x2235}};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader reader(driver, kDevicePath);
  for (int tick = 0; tick < 3; ++tick) {
    reader.BeginTick();
    // 3 ticks of 42 reads are 126 reads that find no board. None may list or open anything,
    // because the enumeration at registration has already shown that neither device is a board.
    for (int i = 0; i < 42; ++i) EXPECT_EQ(reader.ReadControllerByte(0x0119 + i), kNoDeviceByte);
  }
  EXPECT_EQ(usb.lists, 0);
  EXPECT_TRUE(usb.opened.empty());
  EXPECT_EQ(usb.event_handlings, 3);  // once a tick, not once a read
  EXPECT_EQ(hints.str(), "");
}

TEST(LibusbHostDriver, WithHotplugBoardsArrivingAndLeavingAreFoundByTheNextTick) {
  FakeUsb usb;
  usb.hotplug = true;
  usb.devices = {{0x1d6b, 0x0002}};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader reader(driver, kDevicePath);

  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  usb.Attach({0x0547, 0x2235});  // not a board
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(usb.lists, 0);

  usb.Attach(kBoard);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);  // not taken in yet
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42);
  // Position 2, behind the hub and the stranger. The listing counted below is the first of the
  // test: the arrival of a device with other IDs has caused none.
  EXPECT_EQ(usb.opened, std::vector<std::size_t>{2});
  EXPECT_EQ(usb.lists, 1);

  usb.Detach(2);
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(usb.lists, 1);

  usb.Attach(kBoard);
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42);
  // The board plugged in again gets the new position 3, since the detached one keeps position 2. A
  // driver that remembered the old device pointer would not find it.
  EXPECT_EQ(usb.opened, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(usb.closes, 2);
}

// A board announced twice is one board: after its departure no board is left to look for.
TEST(LibusbHostDriver, WithHotplugABoardArrivingTwiceLeavesOnce) {
  FakeUsb usb;
  usb.hotplug = true;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader reader(driver, kDevicePath);
  usb.Attach(kBoard);
  // A second arrival of the same device, queued by hand. A driver that merely counted arrivals
  // would be left with one board after the single departure and would list again, making `lists`
  // 2.
  usb.pending.emplace_back(0, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42);
  usb.Detach(0);
  reader.BeginTick();
  EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(usb.lists, 1);  // no stale board was looked for
}

TEST(LibusbHostDriver, WithHotplugTheSecondBoardLeavingKeepsTheFirst) {
  FakeUsb usb;
  usb.hotplug = true;
  usb.devices = {kBoard, kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader first(driver, R"(\\.\korvo-0)");
  ControllerReader second(driver, R"(\\.\korvo-1)");
  usb.Detach(1);
  // Either reader's tick takes the notifications in for both, because they share one driver. After
  // the departure one board is known, so index 1 is out of range and is never opened.
  first.BeginTick();
  EXPECT_EQ(first.ReadControllerByte(0x0119), 0x42);
  EXPECT_EQ(second.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(usb.opened, std::vector<std::size_t>{0});
}

// With boards attached, every read lists the devices, opens the board, sends one request and
// closes it, as where libusb has no notifications; a path's index beyond the attached boards is
// refused without listing.
TEST(LibusbHostDriver, WithHotplugBoardsAttachedAtTheStartAreKnownAndEachReadStillOpens) {
  FakeUsb usb;
  usb.hotplug = true;
  usb.devices = {kBoard, {0x1d6b, 0x0002}, kBoard};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader first(driver, R"(\\.\korvo-0)");
  ControllerReader second(driver, R"(\\.\korvo-1)");
  ControllerReader third(driver, R"(\\.\korvo-2)");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first.ReadControllerByte(0x0119), 0x42);
  EXPECT_EQ(second.ReadControllerByte(0x0119), 0x42);
  // Three reads by the first reader and one by the second. Both boards were announced at
  // registration, so no tick has to begin before the first read.
  EXPECT_EQ(usb.lists, 4);
  EXPECT_EQ(usb.opened, (std::vector<std::size_t>{0, 0, 0, 2}));
  EXPECT_EQ(usb.transfers.size(), 4u);
  EXPECT_EQ(usb.closes, 4);
  EXPECT_EQ(third.ReadControllerByte(0x0119), kNoDeviceByte);
  EXPECT_EQ(usb.lists, 4);
}

// Without notifications, or when registering for them fails, every read lists the devices; a
// read that finds no board ends its tick's reads.
TEST(LibusbHostDriver, WithoutHotplugEveryReadListsTheDevices) {
  const std::pair<bool, int> cases[] = {{false, LIBUSB_SUCCESS},
                                         {true, LIBUSB_ERROR_NOT_SUPPORTED}};
  for (const auto& [hotplug, register_result] : cases) {
    SCOPED_TRACE(testing::Message() << hotplug << ' ' << register_result);
    FakeUsb usb;
    usb.hotplug = hotplug;
    usb.register_result = register_result;
    std::ostringstream hints;
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    ControllerReader reader(driver, kDevicePath);
    reader.BeginTick();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);
    EXPECT_EQ(usb.lists, 1);
    usb.Attach(kBoard);
    EXPECT_EQ(reader.ReadControllerByte(0x0119), kNoDeviceByte);  // not in this tick
    reader.BeginTick();
    EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42);  // found by the next tick's read
    EXPECT_EQ(reader.ReadControllerByte(0x011A), 0x42);
    // One listing in the first tick, whose later reads are skipped once no board was found, and
    // one for each of the two reads in the second: 1 + 2 = 3.
    EXPECT_EQ(usb.lists, 3);
    // Without a registered callback no notifications can come, so beginning a tick must not handle
    // events for them.
    EXPECT_EQ(usb.event_handlings, 0);
  }
}

TEST(LibusbHostDriver, HotplugRegistrationEndsBeforeTheContext) {
  FakeUsb usb;
  usb.hotplug = true;
  std::ostringstream hints;
  {
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    EXPECT_NE(usb.callback, nullptr);
  }
  EXPECT_EQ(usb.callback, nullptr);
  EXPECT_EQ(usb.exits, 1);  // and Exit checks that the callback was gone by then
  // Every device is notified; the driver keeps the boards of the known IDs.
  EXPECT_EQ(usb.callback_vendor, LIBUSB_HOTPLUG_MATCH_ANY);
  EXPECT_EQ(usb.callback_product, LIBUSB_HOTPLUG_MATCH_ANY);
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

// The asynchronous read: one control transfer submitted, ended by libusb's event handling
// without waiting; the read's result as the synchronous one's.
TEST(LibusbHostDriverAsynchronous, ATransferEndsWhenLibusbHandlesItsCompletion) {
  FakeUsb usb;
  usb.devices = {kBoard};
  usb.answer_after_handlings = 2;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  ControllerReader reader(driver, kDevicePath);
  reader.StartRead(0x0123);
  std::optional<std::uint8_t> byte;
  // Each of these calls handles events once. The first two find the transfer still running and the
  // device stays open; the third takes the answer in and closes the device.
  EXPECT_FALSE(reader.ReadEnded(byte));
  EXPECT_FALSE(reader.ReadEnded(byte));
  EXPECT_EQ(usb.open_handles, 1);
  EXPECT_TRUE(reader.ReadEnded(byte));
  EXPECT_EQ(byte, std::optional<std::uint8_t>(0x42));
  EXPECT_EQ(usb.open_handles, 0);
  EXPECT_EQ(usb.waits, 0);  // never waited
  ASSERT_EQ(usb.transfers.size(), 1u);
  const FakeUsb::Transfer& t = usb.transfers[0];
  EXPECT_EQ(t.request_type, 0xC0);
  EXPECT_EQ(t.request, 0xA0);
  EXPECT_EQ(t.value, 0x0123);
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.length, 1);
  EXPECT_EQ(t.timeout, 100u);
}

// A board that never answers: the read ends at libusb's timeout, taken in without waiting inside
// libusb; a cancel ends the transfer before the device is closed, and a refused submission fails
// at once.
TEST(LibusbHostDriverAsynchronous, WaitCancelAndRefusedSubmission) {
  FakeUsb usb;
  usb.devices = {kBoard};
  usb.never_answers = true;
  std::ostringstream hints;
  {
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    ControllerReader reader(driver, kDevicePath);
    EXPECT_EQ(reader.Read(0x0119), std::nullopt);
    EXPECT_EQ(usb.timeouts, 1);
    EXPECT_EQ(usb.waits, 0);

    // The timeout has ended the reads of its tick, so a new tick begins before another read is
    // started.
    reader.BeginTick();
    reader.StartRead(0x0119);
    ASSERT_NE(usb.in_flight, nullptr);
    reader.CancelRead();
    EXPECT_EQ(usb.cancels, 1);  // not left to run into its timeout
    // A cancel only marks the transfer, so CancelRead must also have handled events until it
    // ended. The open handles at 0 show that the device was closed as well.
    EXPECT_EQ(usb.in_flight, nullptr);
    EXPECT_EQ(usb.open_handles, 0);
    EXPECT_FALSE(reader.ReadRunning());

    usb.submit_result = LIBUSB_ERROR_NO_DEVICE;
    // Holds a value beforehand, so that the empty result expected below proves that ReadEnded
    // cleared it.
    std::optional<std::uint8_t> byte{0};
    reader.StartRead(0x0119);
    EXPECT_TRUE(reader.ReadEnded(byte));
    EXPECT_EQ(byte, std::nullopt);
    // One transfer after three submissions: the driver keeps it and uses it again, and frees it
    // when it is destroyed itself.
    EXPECT_EQ(usb.allocated_transfers, 1);
  }
  EXPECT_EQ(usb.allocated_transfers, 0);
}

// Readiness of a wait source, looked at without waiting.
bool Ready(WaitSource source) {
  pollfd descriptor{static_cast<int>(source.native), POLLIN, 0};
  // A timeout of 0 makes poll return at once: 1 when the descriptor is ready, 0 when it is not.
  return poll(&descriptor, 1, 0) == 1;
}

// The driver's one wait source is ready while one of libusb's descriptors is, with the events
// libusb asks for, those that libusb adds later included, until it removes them.
TEST(LibusbHostDriverAsynchronous, EventsAreReadyWhileOneOfLibusbsDescriptorsIs) {
  FakeUsb usb;
  std::ostringstream hints;
  {
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    const std::optional<WaitSource> events = driver.Events();
    ASSERT_TRUE(events);
    EXPECT_FALSE(Ready(*events));
    // An eventfd takes and gives its counter as 8 bytes. Writing 1 makes it readable, and reading
    // it back sets the counter to 0, which ends the readiness again.
    std::uint64_t count = 1;
    ASSERT_EQ(write(usb.timer, &count, sizeof count), 8);
    EXPECT_TRUE(Ready(*events));
    ASSERT_EQ(read(usb.timer, &count, sizeof count), 8);
    EXPECT_FALSE(Ready(*events));

    // Being writable from the start, it tells whether the driver keeps to the events asked for:
    // added for POLLIN it must not make the source ready, added for POLLOUT it must.
    const int added = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // writable, not readable
    ASSERT_NE(usb.added, nullptr);
    usb.added(added, POLLIN, usb.pollfd_data);
    EXPECT_FALSE(Ready(*events));
    usb.removed(added, usb.pollfd_data);
    usb.added(added, POLLOUT, usb.pollfd_data);
    EXPECT_TRUE(Ready(*events));
    usb.removed(added, usb.pollfd_data);
    EXPECT_FALSE(Ready(*events));
    close(added);
    EXPECT_EQ(driver.Events(), events);  // one for the driver's life
  }
  EXPECT_EQ(usb.added, nullptr);  // libusb no longer tells a driver that has gone
}

// No board known while hotplug notifications say none is attached.
TEST(LibusbHostDriverAsynchronous, KnownAbsence) {
  FakeUsb usb;
  usb.hotplug = true;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  EXPECT_TRUE(driver.KnowsNoDevice());
  usb.Attach(kBoard);
  EXPECT_TRUE(driver.KnowsNoDevice());  // not taken in yet
  // Nothing is in flight here; the call serves to take in the notification that Attach has queued.
  driver.HandleEvents();
  EXPECT_FALSE(driver.KnowsNoDevice());
  usb.Detach(0);
  driver.HandleEvents();
  EXPECT_TRUE(driver.KnowsNoDevice());
}

TEST(LibusbHostDriverAsynchronous, WithoutHotplugNoAbsenceIsKnown) {
  FakeUsb usb;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  EXPECT_FALSE(driver.KnowsNoDevice());
  // The open finds nothing, yet this gives no lasting knowledge: a board could be plugged in a
  // moment later without the driver hearing of it, so it has to go on looking.
  EXPECT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
  EXPECT_FALSE(driver.KnowsNoDevice()) << "no one tells of arrivals";
}

// Without hotplug (Windows), the window tells the driver of the system's device changes.
TEST(LibusbHostDriverAsynchronous, WithoutHotplugAbsenceIsKnownFromAFailedOpenUntilAChange) {
  FakeUsb usb;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  // The first call also shows the driver that someone reports changes. From then on a failed open
  // may count as knowledge, which lasts until the next call.
  driver.DevicesChanged();
  EXPECT_FALSE(driver.KnowsNoDevice());
  EXPECT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
  EXPECT_TRUE(driver.KnowsNoDevice());
  driver.DevicesChanged();
  // The change has cleared the knowledge from before, so this failed open must have set it anew:
  // opening for writing counts as looking, too.
  EXPECT_EQ(driver.OpenForWriting("001:001"), OpenResult::kAbsent);
  EXPECT_TRUE(driver.KnowsNoDevice());

  usb.Attach(kBoard);
  EXPECT_TRUE(driver.KnowsNoDevice()) << "no change told yet";
  driver.DevicesChanged();
  EXPECT_FALSE(driver.KnowsNoDevice());
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
  EXPECT_FALSE(driver.KnowsNoDevice());
  driver.Close();

  // A board that is there but refused is no absence.
  usb.open_result = LIBUSB_ERROR_ACCESS;
  EXPECT_EQ(driver.Open(kDevicePath), OpenResult::kRefused);
  EXPECT_FALSE(driver.KnowsNoDevice());
}

// Without hotplug, once told of the system's changes, Open lists the devices once after each
// change, not every time: listing takes Windows longer than a tick.
TEST(LibusbHostDriverAsynchronous, ToldOfChangesTheDevicesAreListedOnceAChange) {
  FakeUsb usb;
  // Attached before the driver exists and without hotplug, so no notification is queued and the
  // board can only be found by listing.
  usb.Attach(kBoard);
  {
    std::ostringstream hints;
    LibusbHostDriver driver(hints, FakeUsb::kCalls);
    const auto open_and_close = [&driver] {
      const OpenResult result = driver.Open(kDevicePath);
      driver.Close();
      return result;
    };
    EXPECT_EQ(open_and_close(), OpenResult::kOpened);
    EXPECT_EQ(open_and_close(), OpenResult::kOpened);
    EXPECT_EQ(usb.lists, 2) << "no one tells of changes";
    EXPECT_EQ(usb.frees, 2);

    driver.DevicesChanged();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(open_and_close(), OpenResult::kOpened);
    EXPECT_EQ(usb.lists, 3);
    // Three listings but two freed: the driver now holds the third and serves the repeated opens
    // from it.
    EXPECT_EQ(usb.frees, 2);

    // Gone before its change is told: listed anew at the next Open.
    usb.open_result = LIBUSB_ERROR_NO_DEVICE;
    EXPECT_EQ(open_and_close(), OpenResult::kAbsent);
    EXPECT_EQ(usb.frees, 3);
    usb.open_result = LIBUSB_SUCCESS;
    EXPECT_EQ(open_and_close(), OpenResult::kOpened);
    EXPECT_EQ(usb.lists, 4);

    driver.DevicesChanged();
    // The change itself frees the kept list, before any new open; the listing follows only when
    // the next open needs it.
    EXPECT_EQ(usb.frees, 4);
    EXPECT_EQ(open_and_close(), OpenResult::kOpened);
    EXPECT_EQ(usb.lists, 5);
  }
  EXPECT_EQ(usb.frees, 5) << "the kept list is freed with the driver";
}

// Hotplug notifications tell of arrivals; the system's changes told add nothing, and keep no
// devices listed.
TEST(LibusbHostDriverAsynchronous, WithHotplugTheChangesToldAddNothing) {
  FakeUsb usb;
  usb.hotplug = true;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  driver.DevicesChanged();
  EXPECT_TRUE(driver.KnowsNoDevice());

  usb.Attach(kBoard);
  driver.BeginTick();
  driver.DevicesChanged();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
    driver.Close();
  }
  // Two opens, two listings, both freed at once. Had the driver kept a list here, there would be
  // one listing and none freed.
  EXPECT_EQ(usb.lists, 2);
  EXPECT_EQ(usb.frees, 2);
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

// Devices at 001:001 to 001:005: a hub, a board, a stranger, two boards.
void UseMixedBus(FakeUsb& usb) {
  // The boards are at positions 1, 3 and 4. A place is the position plus one, so the board at
  // position 1 is 001:002.
  usb.devices = {{0x1d6b, 0x0002}, kBoard, {0x1234, 0x5678}, kBoard, kBoard};
}

TEST(LibusbHostDriverChoice, PathsByIndexIdAndPlace) {
  FakeUsb usb;
  UseMixedBus(usb);
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  // An index counts the boards alone, an ID takes the first device that has it, even one that is
  // no board, and a place names bus and address, with or without leading zeros. So index 2 and
  // "1:5" both lead to position 4.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {R"(\\.\korvo-0)", 1},
      {R"(\\.\korvo-1)", 3},
      {R"(\\.\korvo-2)", 4},
      {R"(\\.\korvo-3)", std::nullopt},
      {"0547:2131", 1},
      {"1234:5678", 2},
      {"1234:5679", std::nullopt},
      {"001:003", 2},
      {"1:5", 4},
      {"002:003", std::nullopt},
      {"001:006", std::nullopt},
      {"korvo", std::nullopt}};
  for (const auto& [path, position] : cases) {
    SCOPED_TRACE(path);
    usb.opened.clear();
    EXPECT_EQ(driver.Open(path), position ? OpenResult::kOpened : OpenResult::kAbsent);
    // Closed before the opened board is asked for below, so the driver has to remember that board
    // beyond the close.
    driver.Close();
    if (position) {
      EXPECT_EQ(usb.opened, std::vector<std::size_t>{*position});
      // The board opened, as --list names it.
      EXPECT_EQ(driver.OpenedBoard(),
                (AttachedBoard{
                    .id = korvo::UsbId{usb.devices[*position].first, usb.devices[*position].second},
                    .place = "001:00" + std::to_string(*position + 1)}));
    } else {
      EXPECT_TRUE(usb.opened.empty());
    }
  }
  EXPECT_EQ(usb.open_handles, 0);
}

TEST(LibusbHostDriverChoice, ListsTheWantedDevicesWithPlaceAndAccess) {
  FakeUsb usb;
  UseMixedBus(usb);
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  // Matches by vendor alone: the caller of ListBoards decides what is wanted, and the hub and the
  // stranger are then not even opened.
  const auto known = [](korvo::UsbId id) { return id.vendor == 0x0547; };
  EXPECT_EQ(driver.ListBoards(known),
            (std::vector<AttachedBoard>{{korvo::UsbId{0x0547, 0x2131}, "001:002", true},
                                        {korvo::UsbId{0x0547, 0x2131}, "001:004", true},
                                        {korvo::UsbId{0x0547, 0x2131}, "001:005", true}}));
  EXPECT_EQ(usb.opened, (std::vector<std::size_t>{1, 3, 4}));  // each once, to learn the access
  EXPECT_EQ(usb.open_handles, 0);
  // A device that may not be opened is still listed, with its access given as false; the refusal
  // does not drop it from the result.
  usb.open_result = LIBUSB_ERROR_ACCESS;
  EXPECT_EQ(driver.ListBoards([](korvo::UsbId id) { return id.vendor == 0x1234; }),
            (std::vector<AttachedBoard>{{korvo::UsbId{0x1234, 0x5678}, "001:003", false}}));
  EXPECT_EQ(hints.str(), "");  // listing hints nothing
  EXPECT_EQ(usb.lists, usb.frees);
}

TEST(LibusbHostDriverChoice, TheAccessHintNamesTheBoardAsLsusbDoes) {
  FakeUsb usb;
  UseMixedBus(usb);
  usb.open_result = LIBUSB_ERROR_ACCESS;
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  EXPECT_EQ(driver.Open(R"(\\.\korvo-1)"), OpenResult::kRefused);
  EXPECT_EQ(hints.str(),
            "wiremon: the system refused access to the board 0547:2131 at 001:004; install the "
            "korvo-tools package or its udev rule 70-korvo.rules and replug the board (wiremon "
            "--list shows which boards may be opened)\n");
}

TEST(LibusbHostDriverChoice, OpeningForWritingClaimsTheInterfaceUntilClose) {
  FakeUsb usb;
  UseMixedBus(usb);
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  EXPECT_EQ(driver.OpenForWriting("001:002"), OpenResult::kOpened);
  EXPECT_EQ(usb.claims, 1);
  // The first open stays as it was: the close that follows still has an interface to release and a
  // handle to close, which brings both counts back to 0.
  EXPECT_EQ(driver.OpenForWriting("001:002"), OpenResult::kAbsent);  // one device at a time
  driver.Close();
  EXPECT_EQ(usb.claims, 0);
  EXPECT_EQ(usb.open_handles, 0);

  const std::pair<int, OpenResult> refusals[] = {{LIBUSB_ERROR_BUSY, OpenResult::kBusy},
                                                 {LIBUSB_ERROR_NO_DEVICE, OpenResult::kAbsent}};
  // Opening works here and the claim fails. The handle obtained on the way must be closed before
  // the result is returned, as the caller has no open device to close.
  for (const auto& [claim, result] : refusals) {
    usb.claim_result = claim;
    EXPECT_EQ(driver.OpenForWriting("001:002"), result);
    EXPECT_EQ(usb.open_handles, 0);  // closed again
  }
  usb.claim_result = LIBUSB_SUCCESS;
  usb.open_result = LIBUSB_ERROR_ACCESS;
  EXPECT_EQ(driver.OpenForWriting("001:002"), OpenResult::kRefused);
  EXPECT_EQ(driver.OpenForWriting("001:009"), OpenResult::kAbsent);
  // The refused access above gave no hint, unlike in Open: for writing, the result is all the
  // caller gets.
  EXPECT_EQ(hints.str(), "");
}

TEST(LibusbHostDriverChoice, WithHotplugTheKnownIdsCountAndOtherPathsAlwaysList) {
  FakeUsb usb;
  usb.hotplug = true;
  usb.devices = {{0x1234, 0x5678}};
  std::ostringstream hints;
  LibusbHostDriver driver(hints, FakeUsb::kCalls);
  driver.BeginTick();
  EXPECT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kAbsent);
  // The device present has other IDs than the known boards, so a path by index is answered from
  // the notifications, without a listing.
  EXPECT_EQ(usb.lists, 0);
  EXPECT_TRUE(driver.KnowsNoDevice());
  // A board of other IDs, named by its ID or place, is looked for in the list every time.
  EXPECT_EQ(driver.Open("1234:5678"), OpenResult::kOpened);
  driver.Close();
  // The opened device has shown that something is there although no known board is. Still
  // answering true would let a caller skip paths that name other devices.
  EXPECT_FALSE(driver.KnowsNoDevice());
  EXPECT_EQ(usb.lists, 1);

  usb.Attach(kBoard);
  driver.BeginTick();
  EXPECT_EQ(driver.Open(R"(\\.\korvo-0)"), OpenResult::kOpened);
  driver.Close();
  // The stranger opened by its ID is at position 0; the path by index then opens the board at
  // position 1, the first and only one of the known IDs.
  EXPECT_EQ(usb.opened, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace wiremon
