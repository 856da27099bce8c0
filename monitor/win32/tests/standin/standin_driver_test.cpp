// The stand-in board driver through Wine's real device calls, run by with_standin: the read
// answered from the memory set, synchronously and overlapped, and every departure from the
// monitor's request refused and logged.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "standin_client.h"

namespace wiremon::standin {
namespace {

constexpr char kBoardPath[] = R"(\\.\korvo-0)";
// Device type 0x22 shifted left by 16, plus function 0x805 shifted left by 2.
constexpr DWORD kReadCode = 0x222014;
using Record = std::array<std::uint8_t, 10>;

// The monitor's read of `address`, in the record's wire layout.
Record ReadRecord(std::uint16_t address) {
  // The address goes low byte first: 0x0119 gives A0 00 19 01 00 00 01 00 01 00. Byte 8 set to 1
  // makes it a read.
  return {0xA0, 0x00, static_cast<std::uint8_t>(address & 0xFF),
          static_cast<std::uint8_t>(address >> 8), 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
}

// The board opened as the monitor opens it.
HANDLE OpenBoard(DWORD flags = 0) {
  // Returns a raw handle that the caller must close; the driver logs "close" only then.
  return CreateFileA(kBoardPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

// The output starts as 0xEE, so a byte the driver did not deliver can be told from a delivered
// 0x00.
struct Outcome {
  bool done = false;
  DWORD returned = 0;
  std::array<std::uint8_t, 2> output{0xEE, 0xEE};
};

// Opens, sends one request and closes, which leaves exactly the three events that ExpectOneRequest
// looks for. The open is checked with EXPECT, since ASSERT cannot be used in a function that
// returns a value.
Outcome Send(const void* input, DWORD input_length, DWORD output_length, DWORD code = kReadCode) {
  Outcome outcome;
  const HANDLE board = OpenBoard();
  EXPECT_NE(board, INVALID_HANDLE_VALUE);
  outcome.done = DeviceIoControl(board, code, const_cast<void*>(input), input_length,
                                 outcome.output.data(), output_length, &outcome.returned, nullptr);
  CloseHandle(board);
  return outcome;
}

std::vector<std::string> Log() {
  // Taking the log empties it, so a second call sees only later events. On failure the empty list
  // lets the callers' size checks fail instead of reading a missing value.
  auto lines = TakeLog();
  EXPECT_TRUE(lines.has_value());
  return lines.value_or(std::vector<std::string>{});
}

// The sharing and access that the monitor's open arrives with in the driver: shared writing, and
// write access mapped from GENERIC_WRITE where the system passes the access on.
bool IsMonitorOpen(const std::string& line) {
  // 2 is FILE_SHARE_WRITE, and 0x00120116 is what GENERIC_WRITE maps to for a file object.
  return line == "open 0x00000002 -" || line == "open 0x00000002 0x00120116";
}

// The log holds one open as the monitor's, `request`, and one close.
void ExpectOneRequest(const std::string& request) {
  const std::vector<std::string> log = Log();
  // Guards the indexing below. ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(log.size(), 3u) << testing::PrintToString(log);
  EXPECT_PRED1(IsMonitorOpen, log[0]);
  EXPECT_EQ(log[1], request);
  EXPECT_EQ(log[2], "close");
}

// The driver outlives each test, so its state has to be put back by hand. The delay goes first,
// and the log is taken last to discard what came before. Zeroed memory is relied on: tests expect
// 00 from addresses they never wrote.
class StandinDriver : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetDelay(0));
    ASSERT_TRUE(WriteMemory(0, std::vector<std::uint8_t>(0x10000, 0x00)));
    ASSERT_TRUE(TakeLog().has_value());
  }
  // Runs after a failed assertion too, so a hold cannot leak into whatever uses the board next.
  void TearDown() override { EXPECT_TRUE(SetDelay(0)); }
};

// An overlapped read of 0x0119 (holding 0x66) that the driver holds: pending after the call.
struct HeldRead {
  // The driver may use `overlapped` and `output` until the request ends, so a test must wait for
  // completion with GetOverlappedResult before this object goes out of scope.
  HANDLE board = OpenBoard(FILE_FLAG_OVERLAPPED);
  OVERLAPPED overlapped{};
  Record record = ReadRecord(0x0119);
  std::array<std::uint8_t, 2> output{0xEE, 0xEE};
  DWORD returned = 0;
  LARGE_INTEGER started{}, frequency{};

  HeldRead() {
    // Manual reset, so the event stays signalled after a wait has seen it.
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    QueryPerformanceFrequency(&frequency);
    // Taken before the request is sent, so the measured time covers the whole hold.
    QueryPerformanceCounter(&started);
    // The byte count pointer is null because a pending call has no count yet; GetOverlappedResult
    // supplies it later.
    const BOOL done = DeviceIoControl(board, kReadCode, record.data(), 10, output.data(), 2,
                                      nullptr, &overlapped);
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  }
  // Closing the board logs its "close", which is why the tests keep this object in an inner block
  // and read the log after it.
  ~HeldRead() {
    CloseHandle(overlapped.hEvent);
    CloseHandle(board);
  }
  double MillisecondsSinceStart() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Ticks over ticks per second, times 1000: 600,000 ticks at 10 MHz are 60 ms.
    return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  }
};

TEST_F(StandinDriver, AnswersAfterTheDelaySet) {
  ASSERT_TRUE(WriteMemory(0x0119, std::vector<std::uint8_t>{0x66}));
  ASSERT_TRUE(SetDelay(60));
  {
    HeldRead read;
    // At 20 ms of the 60 the read must still be pending. The lower bound of 55 ms further down
    // leaves some slack for timer resolution.
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(GetOverlappedResult(read.board, &read.overlapped, &read.returned, TRUE));
    EXPECT_GE(read.MillisecondsSinceStart(), 55.0);
    EXPECT_EQ(read.returned, 1u);
    EXPECT_EQ(read.output[0], 0x66);
  }
  ExpectOneRequest("read 0119 66");
}

// The read must still be pending after 300 ms, then end promptly once cancelled. The 2000 ms bound
// tells cancellation from a request that ended by some later timeout.
TEST_F(StandinDriver, HoldsARequestUntilItIsCancelled) {
  ASSERT_TRUE(SetDelay(kHold));
  {
    HeldRead read;
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CancelIoEx(read.board, &read.overlapped));
    // Waits for the cancelled request to finish, so the buffers are free again before the block
    // ends.
    EXPECT_FALSE(GetOverlappedResult(read.board, &read.overlapped, &read.returned, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_LT(read.MillisecondsSinceStart(), 2000.0);
    EXPECT_EQ(read.output[0], 0xEE);
  }
  const std::vector<std::string> log = Log();
  // Open, read, cancelled, close: a held read is logged as a request as well as a cancellation, so
  // ExpectOneRequest does not fit here.
  ASSERT_EQ(log.size(), 4u) << testing::PrintToString(log);
  EXPECT_EQ(log[1], "read 0119 00");  // as it would have been answered
  EXPECT_EQ(log[2], "cancelled");
  EXPECT_EQ(log[3], "close");
}

TEST_F(StandinDriver, AnswersTheReadFromItsMemory) {
  const std::vector<std::uint8_t> bytes{0x5A, 0xC3};
  ASSERT_TRUE(WriteMemory(0x0119, bytes));
  // Reads the second of the two bytes stored, which shows that WriteMemory fills consecutive
  // addresses and that the read honours its address.
  const Record record = ReadRecord(0x011A);
  const Outcome outcome = Send(record.data(), 10, 2);
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(outcome.returned, 1u);
  EXPECT_EQ(outcome.output[0], 0xC3);
  EXPECT_EQ(outcome.output[1], 0xEE);  // not delivered
  ExpectOneRequest("read 011A C3");
}

TEST_F(StandinDriver, ServesTheWholeAddressRange) {
  const std::vector<std::uint8_t> last{0x7E};
  ASSERT_TRUE(WriteMemory(0xFFFF, last));
  // Two bytes from 0xFFFF would run past the end. The refusal must leave the 0x7E there untouched,
  // as the read below confirms.
  EXPECT_FALSE(WriteMemory(0xFFFF, std::vector<std::uint8_t>{0x01, 0x02}));
  const Record record = ReadRecord(0xFFFF);
  const Outcome outcome = Send(record.data(), 10, 2);
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(outcome.output[0], 0x7E);
  ExpectOneRequest("read FFFF 7E");
}

TEST_F(StandinDriver, AnswersAnOverlappedRead) {
  ASSERT_TRUE(WriteMemory(0x0140, std::vector<std::uint8_t>{0x81}));
  const HANDLE board = OpenBoard(FILE_FLAG_OVERLAPPED);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Record record = ReadRecord(0x0140);
  std::array<std::uint8_t, 2> output{0xEE, 0xEE};
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(board, kReadCode, record.data(), 10, output.data(), 2,
                                    nullptr, &overlapped);
  // An overlapped call may finish at once or go pending; both are fine, and GetOverlappedResult
  // gives the result either way.
  EXPECT_TRUE(done || GetLastError() == ERROR_IO_PENDING);
  EXPECT_TRUE(GetOverlappedResult(board, &overlapped, &returned, TRUE));
  // A zero timeout only tests the event: completion must already have signalled it.
  EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0);
  // Both handles are closed before the log is checked, since ExpectOneRequest wants the "close" as
  // well.
  CloseHandle(overlapped.hEvent);
  CloseHandle(board);
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(output[0], 0x81);
  ExpectOneRequest("read 0140 81");
}

TEST_F(StandinDriver, IgnoresThePaddingByte) {
  ASSERT_TRUE(WriteMemory(0x0119, std::vector<std::uint8_t>{0x42}));
  Record record = ReadRecord(0x0119);
  record[1] = 0x5F;
  // A refused request would leave 0xEE here, so 0x42 shows that the changed byte 1 did not matter.
  EXPECT_EQ(Send(record.data(), 10, 2).output[0], 0x42);
}

// The loader's write of `byte` to `address`: direction 0, the byte in the data field.
Record WriteRecord(std::uint16_t address, std::uint8_t byte) {
  // Starts from the read and changes only direction and data: 0x5A to 0x1FFF gives A0 00 FF 1F 00
  // 00 01 00 00 5A.
  Record record = ReadRecord(address);
  record[8] = 0x00;
  record[9] = byte;
  return record;
}

TEST_F(StandinDriver, StoresAWriteAndLogsIt) {
  const Record write = WriteRecord(0x1FFF, 0x5A);
  const Outcome outcome = Send(write.data(), 10, 2);
  EXPECT_TRUE(outcome.done);
  // A write delivers no output, even though the caller offers two bytes for it.
  EXPECT_EQ(outcome.returned, 0u);
  ExpectOneRequest("write 1FFF 5A");
  const Record read = ReadRecord(0x1FFF);
  // Reads the byte back with a second request, after ExpectOneRequest has emptied the log of the
  // write.
  EXPECT_EQ(Send(read.data(), 10, 2).output[0], 0x5A);
}

TEST_F(StandinDriver, CorruptsOneAddressAndVanishesAfterTheWritesItWasTold) {
  // Flips the lowest bit at 0x0101 and serves two writes. Writing 0x40 three times from 0x0100 on
  // therefore leaves 40, then 41, then the fixture's 00, because the third write fails.
  ASSERT_TRUE(SetFaults(0x0101, 2, 0));
  for (const std::uint16_t address : {0x0100, 0x0101}) {
    const Record write = WriteRecord(address, 0x40);
    EXPECT_TRUE(Send(write.data(), 10, 2).done);
  }
  const Record third = WriteRecord(0x0102, 0x40);
  EXPECT_FALSE(Send(third.data(), 10, 2).done);
  // Clears the faults here because the fixture resets the delay, memory and log but not these.
  ASSERT_TRUE(SetFaults(std::nullopt, 0, 0));
  const std::optional<std::vector<std::uint8_t>> memory = ReadMemory(0x0100, 3);
  EXPECT_EQ(memory, (std::vector<std::uint8_t>{0x40, 0x41, 0x00}));
  const std::vector<std::string> log = Log();
  // Three sends log three events each, so their requests stand at 1, 4 and 7. ReadMemory's own
  // events follow, hence "at least".
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(log[1], "write 0100 40");
  EXPECT_EQ(log[4], "write 0101 40");  // as sent
  EXPECT_EQ(log[7], "refused 0x00222014 10 2 0xC00000C0 A0 00 02 01 00 00 01 00 00 40");
}

// One way to differ from the monitor's read of 0x0119: another code, another length or one changed
// record byte, with the exact log line expected for it.
struct Departure {
  const char* name;
  DWORD code;
  DWORD input_length;
  DWORD output_length;
  int offset;  // of the record byte changed, or -1
  std::uint8_t value;
  const char* logged;
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const Departure& departure, std::ostream* out) { *out << departure.name; }

class Refused : public StandinDriver, public testing::WithParamInterface<Departure> {};

TEST_P(Refused, FailsAndIsLogged) {
  const Departure& departure = GetParam();
  // Longer than a record, so that the case with 11 input bytes still reads inside the array.
  std::array<std::uint8_t, 12> input{};
  const Record record = ReadRecord(0x0119);
  std::copy(record.begin(), record.end(), input.begin());
  if (departure.offset >= 0) input[departure.offset] = departure.value;
  const Outcome outcome =
      Send(input.data(), departure.input_length, departure.output_length, departure.code);
  EXPECT_FALSE(outcome.done);
  // A refused request must not deliver output, so the fill byte survives.
  EXPECT_EQ(outcome.output[0], 0xEE);
  ExpectOneRequest(departure.logged);
}

// Neighbouring control codes, functions 0x804 and 0x806, end with STATUS_INVALID_DEVICE_REQUEST
// (0xC0000010); wrong lengths or fields under the right code end with STATUS_INVALID_PARAMETER
// (0xC000000D). The case names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    EveryField, Refused,
    testing::Values(
        Departure{"ControlCodeBelow", 0x222010, 10, 2, -1, 0,
                  "refused 0x00222010 10 2 0xC0000010 A0 00 19 01 00 00 01 00 01 00"},
        Departure{"ControlCodeAbove", 0x222018, 10, 2, -1, 0,
                  "refused 0x00222018 10 2 0xC0000010 A0 00 19 01 00 00 01 00 01 00"},
        Departure{"ShortInput", kReadCode, 9, 2, -1, 0,
                  "refused 0x00222014 9 2 0xC000000D A0 00 19 01 00 00 01 00 01"},
        Departure{"LongInput", kReadCode, 11, 2, -1, 0,
                  "refused 0x00222014 11 2 0xC000000D A0 00 19 01 00 00 01 00 01 00"},
        Departure{"ShortOutput", kReadCode, 10, 1, -1, 0,
                  "refused 0x00222014 10 1 0xC000000D A0 00 19 01 00 00 01 00 01 00"},
        Departure{"RequestCode", kReadCode, 10, 2, 0, 0xA1,
                  "refused 0x00222014 10 2 0xC000000D A1 00 19 01 00 00 01 00 01 00"},
        Departure{"IndexLow", kReadCode, 10, 2, 4, 0x01,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 01 00 01 00 01 00"},
        Departure{"IndexHigh", kReadCode, 10, 2, 5, 0x01,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 01 01 00 01 00"},
        Departure{"LengthZero", kReadCode, 10, 2, 6, 0x00,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 00 00 00 01 00"},
        Departure{"LengthTwo", kReadCode, 10, 2, 6, 0x02,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 00 02 00 01 00"},
        Departure{"LengthHigh", kReadCode, 10, 2, 7, 0x01,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 00 01 01 01 00"},
        Departure{"DirectionTwo", kReadCode, 10, 2, 8, 0x02,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 00 01 00 02 00"},
        Departure{"DataByte", kReadCode, 10, 2, 9, 0x01,
                  "refused 0x00222014 10 2 0xC000000D A0 00 19 01 00 00 01 00 01 01"}),
    [](const testing::TestParamInfo<Departure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wiremon::standin
