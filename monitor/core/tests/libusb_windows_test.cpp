// libusb as the Windows programs link it (cross-built by scripts/setup): it starts, and on a
// system without boards it lists none. On Windows libusb learns of no arrival by itself and has
// no descriptors to wait on: whoever drives it must learn of boards and completions otherwise, as
// LibusbEvents does with a thread of its own.

#include <gtest/gtest.h>
#include <libusb.h>
#include <windows.h>

#include <atomic>
#include <optional>

#include "libusb_events.h"
#include "libusb_host_driver.h"

namespace wiremon {
namespace {

TEST(LibusbOnWindows, StartsListsNoDeviceAndHasNoHotplugNorPollableDescriptors) {
  libusb_context* context = nullptr;
  ASSERT_EQ(libusb_init(&context), LIBUSB_SUCCESS);

  libusb_device** devices = nullptr;
  EXPECT_EQ(libusb_get_device_list(context, &devices), 0);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(devices[0], nullptr);
  libusb_free_device_list(devices, 1);

  EXPECT_EQ(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), 0);
  EXPECT_EQ(libusb_get_pollfds(context), nullptr);

  libusb_exit(context);
}

// libusb's events on Windows: a thread of LibusbEvents handles them while a transfer is in
// flight, the transfer's end (Ended, called by its callback on that thread) sets the wait source,
// and Handle takes that in. With nothing in flight the thread handles nothing.
struct ThreadedLibusb {
  static inline LibusbEvents* events = nullptr;
  static inline std::atomic<int> handlings = 0;
  static inline std::atomic<DWORD> handling_thread = 0;

  // Ends the transfer in flight at once, as its callback would.
  static int HandleEvents(libusb_context*, timeval*, int*) {
    ++handlings;
    handling_thread = GetCurrentThreadId();
    events->Ended();
    return LIBUSB_SUCCESS;
  }
};

TEST(LibusbEventsOnWindows, ATransferEndsOnTheirThreadAndMakesTheWaitSourceReady) {
  LibusbCalls calls{};
  calls.handle_events_timeout_completed = &ThreadedLibusb::HandleEvents;
  libusb_context* const context = nullptr;  // never looked into by the fake
  LibusbEvents events(calls, context);
  ThreadedLibusb::events = &events;
  const std::optional<WaitSource> source = events.Source();
  ASSERT_TRUE(source.has_value());
  const auto ready = [&](DWORD wait_ms) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(source->native), wait_ms) == WAIT_OBJECT_0;
  };
  EXPECT_FALSE(ready(0));
  EXPECT_EQ(ThreadedLibusb::handlings, 0) << "events handled with nothing in flight";

  for (int transfer = 1; transfer <= 2; ++transfer) {
    SCOPED_TRACE(transfer);
    events.Submitted();
    ASSERT_TRUE(ready(60000)) << "the transfer's end was not handed over";
    EXPECT_EQ(ThreadedLibusb::handlings, transfer) << "handled on after the transfer ended";
    EXPECT_NE(ThreadedLibusb::handling_thread, GetCurrentThreadId());
    events.Handle({});
    EXPECT_FALSE(ready(0)) << "the end not taken in";
  }
  ThreadedLibusb::events = nullptr;
}

}  // namespace
}  // namespace wiremon
