// libusb as the Windows programs link it (cross-built by scripts/setup): it starts, and on a
// system without boards it lists none. On Windows libusb learns of no arrival by itself and has
// no descriptors to wait on: whoever drives it must learn of boards and completions otherwise.

#include <libusb.h>

#include <gtest/gtest.h>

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

}  // namespace
