// The Windows host driver with the real Windows calls, on a machine (or Wine prefix) where the
// controller's driver is not installed: the device is absent, and a read still yields a byte,
// quietly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "controller_reader.h"
#include "win32_host_driver.h"

namespace wiremon {
namespace {

TEST(Win32HostDriverSystem, ReadWithoutTheDeviceYieldsFFQuietly) {
  Win32HostDriver driver;
  ControllerReader reader(driver, kDevicePath);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const std::uint8_t first = reader.ReadControllerByte(0x0119);
  const std::uint8_t second = reader.ReadControllerByte(0x0140);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(first, 0xFF);
  EXPECT_EQ(second, 0xFF);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
}

}  // namespace
}  // namespace wiremon
