/*
 * Runs Win32HostDriver against fake Windows calls, so that opening, requests, timeouts and closing
 * can be checked without a device. The driver gets its calls from FakeWindows::Calls; they are
 * static functions that reach the live FakeWindows through a static pointer, so a test builds the
 * fake before the driver, lets it outlive the driver and has one at a time. A test chooses how a
 * request ends, uses the driver directly or through ControllerReader, and then compares results,
 * recorded arguments and steps. The event and the clock are real, so a request that stays pending
 * takes its full timeout.
 */
#include "win32_host_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "controller_reader.h"

namespace wiremon {
namespace {

// Stands in for the Windows calls and records their arguments. A request completes at once,
// fails at once, or stays pending; a pending one completes just after the driver's first look at
// it, setting the event, or not at all until it is cancelled. The event is a real one, which the
// driver's caller waits for.
struct FakeWindows {
  struct Opening {
    std::string path;
    DWORD access, share;
    bool security, template_file;
    DWORD disposition, flags;
  };
  // Filled during the call, since the driver's input buffer and OVERLAPPED may be gone by the time
  // a test looks: input is a copy, event was read from the OVERLAPPED in time, and overlapped is
  // kept as an address to compare.
  struct Request {
    HANDLE handle;
    DWORD code;
    std::vector<std::uint8_t> input;
    DWORD output_size;
    bool returned_given;
    OVERLAPPED* overlapped;
    HANDLE event;  // of the OVERLAPPED
  };
  // The first two answer within FakeDeviceIoControl. The other three leave the request pending:
  // kWithinTheWait ends it in the first look at the event, kJustBeforeTheCancel in FakeCancelIoEx,
  // and kNever in FakeGetOverlappedResult, once the driver waits for the cancelled request.
  enum class Completion { kAtOnce, kFailsAtOnce, kWithinTheWait, kNever, kJustBeforeTheCancel };

  // Configuration.
  bool device_present = true;
  DWORD open_error = ERROR_FILE_NOT_FOUND;  // CreateFileA's last error without the device
  bool event_created = true;
  Completion completion = Completion::kAtOnce;
  // Matters for kWithinTheWait alone; a request that ends just before the cancel succeeds whatever
  // this says.
  BOOL completed_result = TRUE;  // of a request that completes after pending
  std::array<std::uint8_t, 2> reply{0x42, 0x99};
  DWORD reported_count = 0;  // the driver's count of bytes returned; not examined

  // What happened, in order: "create", "control", "wait <ms>", "cancel", "result <wait>", "close".
  std::vector<Opening> creates;
  std::vector<Request> controls;
  std::vector<HANDLE> closes;
  std::vector<std::string> steps;
  // True from the pending answer until Finish. If it is still true once the driver has reported
  // the request's end, the driver has given the buffers back too early.
  bool pending_request = false;  // a request holds the buffers
  std::uint8_t* pending_output = nullptr;

  // Its address serves as the device handle, which differs from the event's, so the recorded
  // closes can be told apart.
  char device_token = 0;
  // The fake owns the event: FakeCloseHandle just records the driver's close, and the destructor
  // closes it for real.
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static FakeWindows* current;

  HANDLE Handle() { return reinterpret_cast<HANDLE>(&device_token); }
  HANDLE Event() { return event; }

  // The driver ends the pending request; a successful one fills the output first.
  void Finish(bool success) {
    // A failed request leaves the output alone, so a test that filled it with 0xFF beforehand can
    // tell that nothing arrived.
    if (success) std::copy(reply.begin(), reply.end(), pending_output);
    pending_request = false;
    pending_output = nullptr;
  }

  static HANDLE WINAPI FakeCreateFileA(LPCSTR path, DWORD access, DWORD share,
                                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                       DWORD flags, HANDLE template_file) {
    current->steps.push_back("create");
    current->creates.push_back({path, access, share, security != nullptr,
                                template_file != nullptr, disposition, flags});
    if (current->device_present) return current->Handle();
    SetLastError(current->open_error);
    return INVALID_HANDLE_VALUE;
  }
  static BOOL WINAPI FakeDeviceIoControl(HANDLE handle, DWORD code, LPVOID input, DWORD input_size,
                                         LPVOID output, DWORD output_size, LPDWORD returned,
                                         LPOVERLAPPED overlapped) {
    current->steps.push_back("control");
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    current->controls.push_back({handle, code, {bytes, bytes + input_size}, output_size,
                                 returned != nullptr, overlapped,
                                 overlapped != nullptr ? overlapped->hEvent : nullptr});
    if (returned != nullptr) *returned = current->reported_count;
    switch (current->completion) {
      case Completion::kAtOnce:
        if (output_size >= 2) {
          std::copy(current->reply.begin(), current->reply.end(),
                    static_cast<std::uint8_t*>(output));
        }
        return TRUE;
      case Completion::kFailsAtOnce:
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      // FALSE with ERROR_IO_PENDING is how Windows says that an overlapped request has started and
      // not failed. The output's address is kept, because Finish writes to it after this call has
      // returned.
      default:
        current->pending_request = true;
        current->pending_output = static_cast<std::uint8_t*>(output);
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
  }
  static BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    current->steps.push_back("close");
    current->closes.push_back(handle);
    return TRUE;
  }
  static HANDLE WINAPI FakeCreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset,
                                        BOOL initial_state, LPCWSTR name) {
    EXPECT_EQ(security, nullptr);
    // A manual-reset event stays set after a wait, so the driver has to reset it itself, which the
    // tests check once a request has ended.
    EXPECT_TRUE(manual_reset);
    EXPECT_FALSE(initial_state);
    EXPECT_EQ(name, nullptr);
    return current->event_created ? current->Event() : nullptr;
  }
  static DWORD WINAPI FakeWaitForSingleObject(HANDLE object, DWORD milliseconds) {
    current->steps.push_back("wait " + std::to_string(milliseconds));
    EXPECT_EQ(object, current->Event());
    // The request ends here, yet this look reports a timeout, so the driver has to look again. The
    // next call finds pending_request false and goes on to the real wait, which sees the event
    // set.
    if (current->completion == Completion::kWithinTheWait && current->pending_request) {
      current->Finish(current->completed_result);
      SetEvent(current->event);
      return WAIT_TIMEOUT;  // it ended just after this look
    }
    return ::WaitForSingleObject(object, milliseconds);
  }
  static BOOL WINAPI FakeCancelIoEx(HANDLE handle, LPOVERLAPPED overlapped) {
    current->steps.push_back("cancel");
    EXPECT_EQ(handle, current->Handle());
    EXPECT_EQ(overlapped, current->controls.back().overlapped);
    // ERROR_NOT_FOUND is how Windows says that there is nothing left to cancel. The request has
    // succeeded and filled the buffer, so the driver has to ask for its result rather than report
    // a timeout.
    if (current->completion == Completion::kJustBeforeTheCancel) {
      current->Finish(true);
      SetLastError(ERROR_NOT_FOUND);
      return FALSE;
    }
    // The cancel is merely asked for: pending_request stays true until FakeGetOverlappedResult is
    // called with wait, as Windows too may use the buffers until the request has ended.
    return TRUE;
  }
  static BOOL WINAPI FakeGetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped,
                                             LPDWORD returned, BOOL wait) {
    current->steps.push_back(wait ? "result wait" : "result");
    EXPECT_EQ(handle, current->Handle());
    EXPECT_EQ(overlapped, current->controls.back().overlapped);
    EXPECT_NE(returned, nullptr);
    if (current->pending_request) {
      if (!wait) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      current->Finish(false);  // the cancelled request ends
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
    // Reached once the request has ended by itself. kJustBeforeTheCancel gets TRUE here, which is
    // what makes its outcome kDone in spite of the failed cancel.
    return current->completion == Completion::kWithinTheWait ? current->completed_result : TRUE;
  }

  Win32Calls Calls() const {
    // The functions are given by position, so their order has to be that of the members of
    // Win32Calls.
    return {&FakeCreateFileA,  &FakeDeviceIoControl,     &FakeCloseHandle,
            &FakeCreateEventW, &FakeWaitForSingleObject, &FakeCancelIoEx,
            &FakeGetOverlappedResult};
  }

  // Makes this fake the one the static functions use; a second one alive at the same time would
  // take its place.
  FakeWindows() { current = this; }
  ~FakeWindows() {
    current = nullptr;
    ::CloseHandle(event);
  }
};

// The steps with each run of looks at the event ("wait 0") as one: how many looks a wait on the
// real clock leaves room for is not the driver's choice.
std::vector<std::string> Looks(std::vector<std::string> steps) {
  // std::unique drops an entry when the predicate holds for it and the one kept before it. That is
  // so for two "wait 0" in a row and nothing else: control, wait 0, wait 0, cancel becomes
  // control, wait 0, cancel, while a repeated cancel would stay visible.
  steps.erase(std::unique(steps.begin(), steps.end(),
                          [](const std::string& a, const std::string& b) {
                            return a == "wait 0" && b == a;
                          }),
              steps.end());
  return steps;
}

FakeWindows* FakeWindows::current = nullptr;

struct RecordCase {
  std::uint16_t address;
  std::vector<std::uint8_t> record;
};

TEST(Win32HostDriver, ReadOpensSendsTheRecordAndClosesWithTheseArguments) {
  // The record carries the address low byte first in its third and fourth bytes, so 0x0119 becomes
  // 19 01 and 0x0140 becomes 40 01; the other bytes are the same in both.
  const RecordCase cases[] = {
      {0x0119, {0xA0, 0x00, 0x19, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {0x0140, {0xA0, 0x00, 0x40, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.address);
    FakeWindows windows;
    Win32HostDriver driver(windows.Calls());
    ControllerReader reader(driver, kDevicePath);

    EXPECT_EQ(reader.ReadControllerByte(c.address), 0x42);

    ASSERT_EQ(windows.creates.size(), 1u);
    const FakeWindows::Opening& create = windows.creates[0];
    EXPECT_EQ(create.path, "\\\\.\\korvo-0");
    EXPECT_EQ(create.access, 0x40000000u);  // GENERIC_WRITE
    EXPECT_EQ(create.share, 2u);            // FILE_SHARE_WRITE
    EXPECT_FALSE(create.security);
    EXPECT_EQ(create.disposition, 3u);  // OPEN_EXISTING
    EXPECT_EQ(create.flags, 0x40000000u);  // FILE_FLAG_OVERLAPPED
    EXPECT_FALSE(create.template_file);

    ASSERT_EQ(windows.controls.size(), 1u);
    const FakeWindows::Request& control = windows.controls[0];
    EXPECT_EQ(control.handle, windows.Handle());
    EXPECT_EQ(control.code, 0x222014u);
    EXPECT_EQ(control.input, c.record);
    EXPECT_EQ(control.output_size, 2u);
    EXPECT_TRUE(control.returned_given);
    ASSERT_NE(control.overlapped, nullptr);
    EXPECT_EQ(control.event, windows.Event());

    EXPECT_EQ(windows.closes, std::vector<HANDLE>{windows.Handle()});
  }
}

TEST(Win32HostDriver, CountOfBytesReturnedIsNotExamined) {
  // Even a count of 0 yields the reply's byte, so the success of the call decides, not the count.
  for (const DWORD count : {DWORD{0}, DWORD{1}, DWORD{2}}) {
    FakeWindows windows;
    windows.reported_count = count;
    Win32HostDriver driver(windows.Calls());
    ControllerReader reader(driver, kDevicePath);
    EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42) << count;
  }
}

TEST(Win32HostDriver, NoDeviceMeansNoRequestNoCloseAndFF) {
  FakeWindows windows;
  windows.device_present = false;
  Win32HostDriver driver(windows.Calls());
  ControllerReader reader(driver, kDevicePath);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0xFF);
  EXPECT_EQ(windows.creates.size(), 1u);
  EXPECT_TRUE(windows.controls.empty());
  EXPECT_TRUE(windows.closes.empty());
}

TEST(Win32HostDriver, OpenTellsWhyTheDeviceCannotBeOpened) {
  const std::pair<DWORD, OpenResult> cases[] = {{ERROR_FILE_NOT_FOUND, OpenResult::kAbsent},
                                                {ERROR_ACCESS_DENIED, OpenResult::kRefused},
                                                {ERROR_SHARING_VIOLATION, OpenResult::kBusy}};
  for (const auto& [error, result] : cases) {
    SCOPED_TRACE(error);
    FakeWindows windows;
    windows.device_present = false;
    windows.open_error = error;
    Win32HostDriver driver(windows.Calls());
    EXPECT_EQ(driver.Open(kDevicePath), result);
    EXPECT_EQ(driver.OpenForWriting(kDevicePath), result);
  }
}

TEST(Win32HostDriver, FailedRequestStillClosesAndYieldsFF) {
  FakeWindows windows;
  windows.completion = FakeWindows::Completion::kFailsAtOnce;
  Win32HostDriver driver(windows.Calls());
  ControllerReader reader(driver, kDevicePath);
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0xFF);
  // The handle was opened for this read, so it has to be closed on the failing path too, or
  // repeated failures would leak handles.
  EXPECT_EQ(windows.closes.size(), 1u);
}

TEST(Win32HostDriver, EachReadOpensAndClosesOnce) {
  FakeWindows windows;
  Win32HostDriver driver(windows.Calls());
  ControllerReader reader(driver, kDevicePath);
  for (int i = 0; i < 42; ++i) reader.ReadControllerByte(0x0119);
  EXPECT_EQ(windows.creates.size(), 42u);
  EXPECT_EQ(windows.controls.size(), 42u);
  EXPECT_EQ(windows.closes.size(), 42u);
}

VendorRequestRecord ReadRecord() {
  return {.request = 0xA0, .value = 0x0119, .index = 0, .length = 1, .direction = 1, .data = 0};
}

struct CompletionCase {
  const char* name;
  FakeWindows::Completion completion;
  BOOL completed_result;
  RequestResult result;
  std::vector<std::string> steps;  // from the request on
  bool filled;                     // output holds the reply
};

// A pending request is waited for on the OVERLAPPED's event, for 100 ms at most. One still
// pending then is cancelled, and the driver waits until it has ended before it lets go of the
// buffers. The event is reset once the request has ended.
TEST(Win32HostDriver, PendingRequestIsWaitedForAtMostTheTimeoutThenCancelled) {
  using C = FakeWindows::Completion;
  // A cancelled request is still asked for its result with a wait, and that result decides: an
  // aborted one gives kTimedOut, a successful one gives kDone with the output filled, even though
  // the time had run out.
  const CompletionCase cases[] = {
      {"at once", C::kAtOnce, TRUE, RequestResult::kDone, {"control"}, true},
      {"fails at once", C::kFailsAtOnce, TRUE, RequestResult::kFailed, {"control"}, false},
      {"within the wait", C::kWithinTheWait, TRUE, RequestResult::kDone,
       {"control", "wait 0", "result"}, true},
      {"fails within the wait", C::kWithinTheWait, FALSE, RequestResult::kFailed,
       {"control", "wait 0", "result"}, false},
      {"never", C::kNever, TRUE, RequestResult::kTimedOut,
       {"control", "wait 0", "cancel", "result wait"}, false},
      {"just before the cancel", C::kJustBeforeTheCancel, TRUE, RequestResult::kDone,
       {"control", "wait 0", "cancel", "result wait"}, true},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindows windows;
    windows.completion = c.completion;
    windows.completed_result = c.completed_result;
    Win32HostDriver driver(windows.Calls());
    ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
    windows.steps.clear();
    OutputBuffer output{0xFF, 0xFF};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(driver.Request(ReadRecord(), output), c.result);
    EXPECT_FALSE(windows.pending_request) << "Request returned while the driver held its buffers";
    EXPECT_EQ(Looks(windows.steps), c.steps);
    EXPECT_EQ(output[0], c.filled ? 0x42 : 0xFF);
    EXPECT_EQ(::WaitForSingleObject(windows.Event(), 0), WAIT_TIMEOUT) << "the event stays set";
    // The two cancelled cases are the ones with four steps. They must have lasted the whole 100
    // ms, which the shortened list of looks cannot show.
    if (c.steps.size() > 3) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100))
          << "cancelled before its time";
    }
    driver.Close();
  }
}

TEST(Win32HostDriver, AStuckRequestMakesTheRestOfTheTickFFWithoutRequests) {
  FakeWindows windows;
  windows.completion = FakeWindows::Completion::kNever;
  Win32HostDriver driver(windows.Calls());
  ControllerReader reader(driver, kDevicePath);
  // The first read opens, times out and closes; the other 41 return 0xFF without touching the
  // device, so a stuck device costs one timeout a tick, not 42.
  for (int i = 0; i < 42; ++i) EXPECT_EQ(reader.ReadControllerByte(0x0119 + i), 0xFF);
  EXPECT_EQ(windows.creates.size(), 1u);
  EXPECT_EQ(windows.controls.size(), 1u);
  EXPECT_EQ(windows.closes.size(), 1u);
  // Begins a new tick, after which the reader goes to the device again.
  reader.BeginTick();
  windows.completion = FakeWindows::Completion::kAtOnce;
  EXPECT_EQ(reader.ReadControllerByte(0x0119), 0x42);
}

TEST(Win32HostDriver, OneEventServesEveryRequestAndIsClosedLast) {
  FakeWindows windows;
  {
    Win32HostDriver driver(windows.Calls());
    ControllerReader reader(driver, kDevicePath);
    for (int i = 0; i < 3; ++i) reader.ReadControllerByte(0x0119);
    EXPECT_EQ(windows.closes, std::vector<HANDLE>(3, windows.Handle()));
  }
  // Three closes of the device, one a read, and one of the event, made when the driver is
  // destroyed at the end of the block above.
  ASSERT_EQ(windows.closes.size(), 4u);
  EXPECT_EQ(windows.closes.back(), windows.Event());
}

TEST(Win32HostDriver, AfterAFailedOpenNoDeviceIsKnownUntilTheSystemTellsOfAChange) {
  FakeWindows windows;
  windows.device_present = false;
  Win32HostDriver driver(windows.Calls());
  ASSERT_EQ(driver.Events(), WaitSource{reinterpret_cast<std::intptr_t>(windows.Event())});

  // Untold of changes, an absent device may arrive any time.
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
  EXPECT_FALSE(driver.KnowsNoDevice());

  // From this call on the driver can count on being told of changes. The absence found before it
  // does not count, as the device may have come in between; a later Open has to find it again.
  driver.DevicesChanged();
  EXPECT_FALSE(driver.KnowsNoDevice());
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
  EXPECT_TRUE(driver.KnowsNoDevice());
  EXPECT_EQ(windows.creates.size(), 2u) << "the device was looked for by the driver itself";

  // The device is there now, but the driver goes by what it was told and holds to its last finding
  // until DevicesChanged is called.
  windows.device_present = true;
  EXPECT_TRUE(driver.KnowsNoDevice()) << "no change told yet";
  driver.DevicesChanged();
  EXPECT_FALSE(driver.KnowsNoDevice());
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
  EXPECT_FALSE(driver.KnowsNoDevice());
  driver.Close();
}

TEST(Win32HostDriver, AFailureOtherThanAbsenceLeavesTheDeviceUnknown) {
  FakeWindows windows;
  windows.device_present = false;
  windows.open_error = ERROR_ACCESS_DENIED;
  Win32HostDriver driver(windows.Calls());
  driver.DevicesChanged();
  // Access denied does not show that the device is missing, so the driver must not conclude so,
  // though changes are being told.
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kRefused);
  EXPECT_FALSE(driver.KnowsNoDevice());
}

TEST(Win32HostDriver, WithoutAnEventNothingIsOpened) {
  FakeWindows windows;
  windows.event_created = false;
  {
    Win32HostDriver driver(windows.Calls());
    EXPECT_EQ(driver.Open(kDevicePath), OpenResult::kAbsent);
    EXPECT_EQ(driver.Events(), std::nullopt);
  }
  // Open stops before CreateFileA, and the driver's destructor does not try to close an event it
  // did not get.
  EXPECT_TRUE(windows.creates.empty());
  EXPECT_TRUE(windows.closes.empty());
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

// The asynchronous request: started overlapped, looked at without waiting while it is pending,
// its end told by the driver's events, or cancelled as the waiting request is once its time is
// over.
TEST(Win32HostDriverAsynchronous, PendingRequestIsLookedAtWithoutWaitingThenCancelled) {
  using C = FakeWindows::Completion;
  struct Case {
    const char* name;
    C completion;
    RequestResult result;
  } const cases[] = {{"within the wait", C::kWithinTheWait, RequestResult::kDone},
                     {"never", C::kNever, RequestResult::kTimedOut},
                     {"just before the cancel", C::kJustBeforeTheCancel, RequestResult::kDone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindows windows;
    windows.completion = c.completion;
    Win32HostDriver driver(windows.Calls());
    ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
    windows.steps.clear();
    OutputBuffer output{0xFF, 0xFF};
    driver.StartRequest(ReadRecord(), output);
    // Under kWithinTheWait the request has in fact ended during this look, but the look reported a
    // timeout, so the driver cannot know it yet; the answer is the same in all three cases.
    EXPECT_EQ(driver.RequestEnded(), std::nullopt);
    EXPECT_EQ(windows.steps, (std::vector<std::string>{"control", "wait 0"}));
    // A wait on the real clock may end a little before the request's time is over.
    std::optional<RequestResult> result;
    // The limit on rounds makes a driver that reports no end fail the test instead of hanging it.
    for (int round = 0; round < 100 && !result; ++round) {
      driver.WaitForEvents(std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(kRequestTimeoutMs));
      result = driver.RequestEnded();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(windows.pending_request) << "ended while the driver held its buffers";
    EXPECT_EQ(::WaitForSingleObject(windows.Event(), 0), WAIT_TIMEOUT) << "the event stays set";
    driver.Close();
  }
}

TEST(Win32HostDriverAsynchronous, CloseCancelsTheRequestInFlight) {
  FakeWindows windows;
  windows.completion = FakeWindows::Completion::kNever;
  Win32HostDriver driver(windows.Calls());
  ASSERT_EQ(driver.Open(kDevicePath), OpenResult::kOpened);
  OutputBuffer output{};
  driver.StartRequest(ReadRecord(), output);
  windows.steps.clear();
  driver.Close();
  // The wait for the cancelled request comes before the close: the output and the OVERLAPPED must
  // stay valid until the request has let go of them, and the caller may drop its buffer once Close
  // returns.
  EXPECT_EQ(windows.steps, (std::vector<std::string>{"cancel", "result wait", "close"}));
  EXPECT_FALSE(windows.pending_request);
}

}  // namespace
}  // namespace wiremon
