/*
 * Checks the Windows driver without a device: a test builds a FakeWindows, hands its function
 * table to a Win32HostDriver and reads a byte through a ControllerReader on top. The reader's
 * result shows how a reply or a failure comes out, and the fake's recorded calls show what reached
 * Windows on the way. The fakes find their state through one static pointer, so a FakeWindows has
 * to exist before the first read and outlive the last.
 */
#include "win32_host_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "controller_reader.h"

namespace wiremon {
namespace {

// Stands in for the three Windows calls and records their arguments.
struct FakeWindows {
  // The path is copied into a string, so the record does not depend on the caller's buffer after
  // the call. The two pointer arguments are reduced to whether they were given.
  struct Opening {
    std::string path;
    DWORD access, share;
    bool security, template_file;
    DWORD disposition, flags;
  };
  struct Request {
    HANDLE handle;
    DWORD code;
    std::vector<std::uint8_t> input;
    DWORD output_size;
    bool returned_given, overlapped;
  };

  // Configuration.
  bool device_present = true;
  BOOL control_result = TRUE;
  // The two bytes differ so that a test can tell which one the reader returns: 0x42, the first.
  std::array<std::uint8_t, 2> reply{0x42, 0x99};
  DWORD reported_count = 0;  // the driver's count of bytes returned; not examined

  // What happened.
  std::vector<Opening> creates;
  std::vector<Request> controls;
  std::vector<HANDLE> closes;

  // Its address serves as the handle: non-null, distinct for each live fake, and never
  // dereferenced.
  char device_token = 0;
  // The Windows signatures have no room for a context argument, so the static fakes reach their
  // instance through this. One instance can be active at a time.
  static FakeWindows* current;

  HANDLE Handle() { return reinterpret_cast<HANDLE>(&device_token); }

  static HANDLE WINAPI FakeCreateFileA(LPCSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE template_file) {
    // Recorded before the outcome is chosen, so a failed open counts too.
    current->creates.push_back({path, access, share, security != nullptr, template_file != nullptr,
                                disposition, flags});
    return current->device_present ? current->Handle() : INVALID_HANDLE_VALUE;
  }
  static BOOL WINAPI FakeDeviceIoControl(HANDLE handle, DWORD code, LPVOID input, DWORD input_size,
                             LPVOID output, DWORD output_size, LPDWORD returned,
                             LPOVERLAPPED overlapped) {
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    // The inner braces copy input_size bytes from the caller's buffer, which may be gone when the
    // test compares them.
    current->controls.push_back({handle, code, {bytes, bytes + input_size}, output_size,
                                 returned != nullptr, overlapped != nullptr});
    if (returned != nullptr) *returned = current->reported_count;
    // On failure the output buffer stays untouched, so 0x42 cannot reach the reader from a failed
    // request.
    if (current->control_result && output_size >= 2) {
      std::copy(current->reply.begin(), current->reply.end(), static_cast<std::uint8_t*>(output));
    }
    return current->control_result;
  }
  static BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    current->closes.push_back(handle);
    return TRUE;
  }

  Win32Calls Calls() const { return {&FakeCreateFileA, &FakeDeviceIoControl, &FakeCloseHandle}; }

  FakeWindows() { current = this; }
  ~FakeWindows() { current = nullptr; }
};

FakeWindows* FakeWindows::current = nullptr;

// An address and the request bytes expected for it. The address goes low byte first at offsets 2
// and 3: 0x0119 gives 0x19, 0x01.
struct RecordCase {
  std::uint16_t address;
  std::vector<std::uint8_t> record;
};

TEST(Win32HostDriver, ReadOpensSendsTheRecordAndClosesWithTheseArguments) {
  const RecordCase cases[] = {
      {0x0119, {0xA0, 0x00, 0x19, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {0x0140, {0xA0, 0x00, 0x40, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.address);
    // A fresh fake for each case keeps the expected counts at one.
    FakeWindows windows;
    Win32HostDriver driver(windows.Calls());
    const ControllerReader reader(driver, kDevicePath);

    EXPECT_EQ(reader.ReadControllerByte(c.address), 0x42);

    ASSERT_EQ(windows.creates.size(), 1u);
    const FakeWindows::Opening& create = windows.creates[0];
    EXPECT_EQ(create.path, "\\\\.\\korvo-0");
    EXPECT_EQ(create.access, 0x40000000u);  // GENERIC_WRITE
    EXPECT_EQ(create.share, 2u);            // FILE_SHARE_WRITE
    EXPECT_FALSE(create.security);
    EXPECT_EQ(create.disposition, 3u);  // OPEN_EXISTING
    EXPECT_EQ(create.flags, 0u);
    EXPECT_FALSE(create.template_file);

    ASSERT_EQ(windows.controls.size(), 1u);
    const FakeWindows::Request& control = windows.controls[0];
    EXPECT_EQ(control.handle, windows.Handle());
    EXPECT_EQ(control.code, 0x222014u);
    EXPECT_EQ(control.input, c.record);
    EXPECT_EQ(control.output_size, 2u);
    EXPECT_TRUE(control.returned_given);
    EXPECT_FALSE(control.overlapped);

    // Comparing whole vectors checks both that there was one close and that it got the opened
    // handle.
    EXPECT_EQ(windows.closes, std::vector<HANDLE>{windows.Handle()});
  }
}

TEST(Win32HostDriver, CountOfBytesReturnedIsNotExamined) {
  // Even a reported count of 0 must leave the reply byte 0x42 as the result.
  for (const DWORD count : {DWORD{0}, DWORD{1}, DWORD{2}}) {
    FakeWindows windows;
    windows.reported_count = count;
    Win32HostDriver driver(windows.Calls());
    const ControllerReader reader(driver, kDevicePath);
    EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42) << count;
  }
}

TEST(Win32HostDriver, NoDeviceMeansNoRequestNoCloseAndFF) {
  FakeWindows windows;
  windows.device_present = false;
  Win32HostDriver driver(windows.Calls());
  const ControllerReader reader(driver, kDevicePath);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_EQ(windows.creates.size(), 1u);
  EXPECT_TRUE(windows.controls.empty());
  // A failed open yields INVALID_HANDLE_VALUE, which must not be passed to CloseHandle.
  EXPECT_TRUE(windows.closes.empty());
}

TEST(Win32HostDriver, FailedRequestStillClosesAndYieldsFF) {
  FakeWindows windows;
  windows.control_result = FALSE;
  Win32HostDriver driver(windows.Calls());
  const ControllerReader reader(driver, kDevicePath);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_EQ(windows.closes.size(), 1u);
}

TEST(Win32HostDriver, EachReadOpensAndClosesOnce) {
  FakeWindows windows;
  Win32HostDriver driver(windows.Calls());
  const ControllerReader reader(driver, kDevicePath);
  // The same reader serves all 42 reads, so equal counts show that no handle is kept from one read
  // to the next.
  for (int i = 0; i < 42; ++i) reader.ReadControllerByte(0x0119);
  EXPECT_EQ(windows.creates.size(), 42u);
  EXPECT_EQ(windows.controls.size(), 42u);
  EXPECT_EQ(windows.closes.size(), 42u);
}

}  // namespace
}  // namespace wiremon
