// The load against a simulated board (one byte per request, as through the Windows driver), and
// the image as --load reads and checks it.
#include "firmware_load.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "controller_reader.h"
#include "firmware_image.h"
#include "simulated_controller.h"

namespace wiremon {
namespace {

// Control address handed to most of the loads here: 0x01 written to it holds the CPU, 0x00
// releases it. It lies outside the runs of TwoRuns and EightKiB, so what a test finds in memory
// there comes from the hold and the release, not from image data.
constexpr std::uint16_t kControl = 0x7F92;
using Write = SimulatedController::Write;

// Five bytes in two runs with a gap between them; the second run ends at 0x1FFF, the last address
// of the default loadable range. The request numbers and counts in the tests below follow from
// these five bytes, so a change here changes them all.
FirmwareRuns TwoRuns() { return {{0x0000, {0x02, 0x00, 0x80}}, {0x1FFE, {0xAB, 0xCD}}}; }

TEST(LoadFirmware, HoldsWritesVerifiesAndReleasesWithTheDeviceOpenOnce) {
  SimulatedController board;
  // A filler that differs from every image byte, so a stray write into the gap between the runs
  // would show.
  board.memory.fill(0xEE);
  RecordingDriver driver(board);
  std::vector<LoadProgress> progress;
  const LoadOutcome outcome = LoadFirmware(driver, kDevicePath, TwoRuns(), kControl,
                                           [&](const LoadProgress& p) { progress.push_back(p); });

  EXPECT_EQ(outcome.kind, LoadOutcome::Kind::kLoaded);
  // The exact order matters: the hold comes before any image byte, and the release comes after the
  // last one. Reads do not appear in this list.
  EXPECT_EQ(board.writes, (std::vector<Write>{{kControl, 0x01},
                                              {0x0000, 0x02},
                                              {0x0001, 0x00},
                                              {0x0002, 0x80},
                                              {0x1FFE, 0xAB},
                                              {0x1FFF, 0xCD},
                                              {kControl, 0x00}}));
  // The neighbours of the gap's two ends: the byte just after the first run and the one just
  // before the second.
  EXPECT_EQ(board.memory[0x0003], 0xEE);
  EXPECT_EQ(board.memory[0x1FFD], 0xEE);
  // Five written and five read back, each one request, between one open and one close.
  EXPECT_EQ(board.requests, 12);
  // The 12 requests plus the open and the close.
  ASSERT_EQ(driver.calls.size(), 14u);
  EXPECT_EQ(driver.calls.front(), RecordingDriver::OpenCall(kDevicePath));
  EXPECT_EQ(driver.calls.back(), RecordingDriver::CloseCall());
  // One report for each byte written and one for each byte verified, none for the hold or the
  // release. Index 4 is therefore the last write, before any byte has been read back.
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress[4].written, 5u);
  EXPECT_EQ(progress[4].verified, 0u);
  EXPECT_EQ(progress.back().verified, 5u);
  EXPECT_EQ(progress.back().total, 5u);
}

TEST(LoadFirmware, ARequestCarriesTheByteInTheRecordAndReadsBackWithTheReadRecord) {
  SimulatedController board;
  RecordingDriver driver(board);
  // A control address other than kControl shows that the load uses the one it is given. The empty
  // progress callback is allowed.
  EXPECT_EQ(LoadFirmware(driver, kDevicePath, {{0x1234, {0x5A}}}, 0xE600, {}).kind,
            LoadOutcome::Kind::kLoaded);
  using R = RecordingDriver;
  // Addresses go into the record low byte first: 0x1234 becomes 0x34, 0x12. The ninth byte is 0 in
  // a write and 1 in a read; the tenth carries the byte to write and is 0x00 in the read record.
  EXPECT_EQ(
      driver.calls,
      (std::vector<R::Call>{
          R::OpenCall(kDevicePath), R::RequestCall({0xA0, 0, 0x00, 0xE6, 0, 0, 1, 0, 0, 0x01}),
          R::RequestCall({0xA0, 0, 0x34, 0x12, 0, 0, 1, 0, 0, 0x5A}),
          R::RequestCall({0xA0, 0, 0x34, 0x12, 0, 0, 1, 0, 1, 0x00}),
          R::RequestCall({0xA0, 0, 0x00, 0xE6, 0, 0, 1, 0, 0, 0x00}), R::CloseCall()}));
}

TEST(LoadFirmware, ADifferentByteReadBackStopsWithTheCpuHeld) {
  SimulatedController board;
  // The board stores a byte written here with its lowest bit flipped, so 0xAB reads back as 0xAA.
  board.corrupt_address = 0x1FFE;
  RecordingDriver driver(board);
  const LoadOutcome outcome = LoadFirmware(driver, kDevicePath, TwoRuns(), kControl, {});
  EXPECT_EQ(outcome.kind, LoadOutcome::Kind::kVerifyFailed);
  EXPECT_EQ(outcome.address, 0x1FFE);
  EXPECT_EQ(outcome.written, 0xAB);
  EXPECT_EQ(outcome.read, 0xAA);
  // Verifying starts after all the writes, so the byte after the damaged one is still written.
  // Since that is the last write, no release followed and the CPU stays held.
  EXPECT_EQ(board.writes.back(), (Write{0x1FFF, 0xCD}));
  EXPECT_EQ(driver.calls.back(), RecordingDriver::CloseCall());
}

TEST(LoadFirmware, ABoardThatStopsAnsweringEndsTheLoadThereAfterOneMoreTry) {
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck);
    SimulatedController board;
    // Requests 1 to 3 (the hold, 0x0000 and 0x0001) are served before the board turns bad, either
    // failing its requests or getting stuck. Request 4, for 0x0002, is the first to suffer.
    board.after_request = [stuck](SimulatedController& b) {
      if (b.requests < 3) return;
      b.fail_requests = !stuck;
      b.stuck = stuck;
    };
    RecordingDriver driver(board);
    const LoadOutcome outcome = LoadFirmware(driver, kDevicePath, TwoRuns(), kControl, {});
    EXPECT_EQ(outcome.kind, LoadOutcome::Kind::kBoardLost);
    EXPECT_EQ(outcome.step, LoadStep::kWrite);
    EXPECT_EQ(outcome.address, 0x0002);
    EXPECT_EQ(board.writes.size(), 3u);
    // Three served, the failed one and its single repeat.
    EXPECT_EQ(board.requests, 5);
    EXPECT_EQ(driver.calls.back(), RecordingDriver::CloseCall());
  }
}

// Requests of TwoRuns: 1 the hold, 2-6 the writes, 7-11 the reads, 12 the release.
TEST(LoadFirmware, ALostTransferTwiceNamesTheStepAndLeavesTheCpuHeld) {
  // Each row loses one request and its repeat. For example, request 8 is the second read, so the
  // step is the verify at 0x0001, and six writes were served before it: the hold and five bytes.
  const struct {
    int request;
    LoadStep step;
    std::uint16_t address;
    std::size_t writes;  // served, the hold's included
  } cases[] = {
      {1, LoadStep::kHold, kControl, 0},     {4, LoadStep::kWrite, 0x0002, 3},
      {8, LoadStep::kVerify, 0x0001, 6},     {11, LoadStep::kVerify, 0x1FFF, 6},
      {12, LoadStep::kRelease, kControl, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    SimulatedController board;
    // The repeat takes the next request number, so losing both numbers uses up the one retry.
    board.lost_requests = {c.request, c.request + 1};
    const LoadOutcome outcome = LoadFirmware(board, kDevicePath, TwoRuns(), kControl, {});
    EXPECT_EQ(outcome.kind, LoadOutcome::Kind::kBoardLost);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.address, c.address);
    EXPECT_EQ(board.requests, c.request + 1);
    EXPECT_EQ(board.writes.size(), c.writes);
    // Memory at the control address starts at zero and stays so when the hold itself is lost. In
    // the other rows it keeps the hold's 0x01, also when the release is what gets lost.
    EXPECT_EQ(board.memory[kControl], c.writes == 0 ? 0x00 : 0x01);
  }
}

TEST(LoadFirmware, ALoneLostTransferIsSentAgainAndTheLoadGoesOn) {
  // Covers each of the 12 requests of a clean load in turn, hold and release included; the repeat
  // makes 13.
  for (int lost = 1; lost <= 12; ++lost) {
    SCOPED_TRACE(lost);
    SimulatedController board;
    board.lost_requests = {lost};
    EXPECT_EQ(LoadFirmware(board, kDevicePath, TwoRuns(), kControl, {}).kind,
              LoadOutcome::Kind::kLoaded);
    EXPECT_EQ(board.requests, 13);
    EXPECT_EQ(board.writes.back(), (Write{kControl, 0x00}));
    EXPECT_EQ(board.memory[0x1FFF], 0xCD);
  }
}

// 8 KiB in pieces of 64 bytes, as through libusb: every byte differs from its neighbours.
FirmwareRuns EightKiB() {
  FirmwareRun run{0x0000, std::vector<std::uint8_t>(0x2000)};
  // The values run through all 256 before they repeat, because 7 is odd, so a byte read from a
  // nearby wrong address does not match.
  for (std::size_t i = 0; i < run.bytes.size(); ++i)
    run.bytes[i] = static_cast<std::uint8_t>(i * 7);
  return {run};
}

TEST(LoadFirmware, InPiecesProgressCountsBytes) {
  SimulatedController board;
  board.max_piece = 64;
  std::vector<LoadProgress> progress;
  EXPECT_EQ(LoadFirmware(board, kDevicePath, EightKiB(), kControl,
                         [&](const LoadProgress& p) { progress.push_back(p); })
                .kind,
            LoadOutcome::Kind::kLoaded);
  // The hold and the release, then 8192 / 64 = 128 pieces written and the same 128 read back.
  EXPECT_EQ(board.requests, 2 + 2 * 128);
  // One report for each piece: indexes 0 to 127 are the writes, and 128 is the first piece read
  // back.
  ASSERT_EQ(progress.size(), 256u);
  EXPECT_EQ(progress[0].written, 64u);
  EXPECT_EQ(progress[127].written, 8192u);
  EXPECT_EQ(progress[127].verified, 0u);
  EXPECT_EQ(progress[128].verified, 64u);
  EXPECT_EQ(progress.back().written, 8192u);
  EXPECT_EQ(progress.back().verified, 8192u);
  EXPECT_EQ(progress.back().total, 8192u);
}

TEST(LoadFirmware, InPiecesAVerifyFailureNamesTheByteThatDiffers) {
  SimulatedController board;
  board.max_piece = 64;
  board.corrupt_address = 0x0105;  // inside the piece from 0x0100
  const LoadOutcome outcome = LoadFirmware(board, kDevicePath, EightKiB(), kControl, {});
  EXPECT_EQ(outcome.kind, LoadOutcome::Kind::kVerifyFailed);
  EXPECT_EQ(outcome.address, 0x0105);
  // 0x0105 * 7 is 0x0723, so the byte written is 0x23 and the one read back is 0x22. The outcome
  // must name this address, not the start of the piece.
  EXPECT_EQ(outcome.written, 0x0105 * 7 & 0xFF);
  EXPECT_EQ(outcome.read, (0x0105 * 7 & 0xFF) ^ 0x01);
  EXPECT_EQ(board.memory[kControl], 0x01);
}

TEST(LoadFirmware, NoBoardSendsNothing) {
  SimulatedController board;
  board.present = false;
  EXPECT_EQ(LoadFirmware(board, kDevicePath, TwoRuns(), kControl, {}).kind,
            LoadOutcome::Kind::kNoBoard);
  EXPECT_EQ(board.requests, 0);
}

// Reads an image that should be accepted. A refusal is recorded as a test failure and gives an
// empty image, so callers check the number of runs before they index them.
FirmwareImage Image(std::string bytes, ImageFormat format, AddressRange range = kLoadableRam) {
  auto read = ReadFirmwareImage({"image", std::string_view(bytes), format}, range);
  if (const auto* error = std::get_if<std::string>(&read)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<FirmwareImage>(read);
}

// Gives the refusal's text, or "(read)" when the image is accepted, so that both results can be
// compared as strings.
std::string Refusal(std::string bytes, ImageFormat format, AddressRange range = kLoadableRam) {
  auto read = ReadFirmwareImage({"image", std::string_view(bytes), format}, range);
  const auto* error = std::get_if<std::string>(&read);
  return error != nullptr ? *error : "(read)";
}

TEST(ReadFirmwareImage, HexRecordsBecomeRunsJoinedAcrossRecords) {
  const FirmwareImage image =
      Image(":020000000102FB\n:020002000304F5\n:011FFF00AA37\n:00000001FF\n", ImageFormat::kHex);
  ASSERT_EQ(image.runs.size(), 2u);
  EXPECT_EQ(image.runs[0].address, 0x0000);
  EXPECT_EQ(image.runs[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(image.runs[1].address, 0x1FFF);
  EXPECT_FALSE(image.prom_type);
}

TEST(ReadFirmwareImage, ABixImageStartsAtZeroAndIsOneRunHoweverLong) {
  // 0x2000 bytes fill the default range exactly.
  const FirmwareImage image = Image(std::string(0x2000, '\x11'), ImageFormat::kBix);
  ASSERT_EQ(image.runs.size(), 1u);
  EXPECT_EQ(image.runs[0].address, 0);
  EXPECT_EQ(image.runs[0].bytes.size(), 0x2000u);
}

TEST(ReadFirmwareImage, RefusesBytesOutsideTheRangeAndNamesTheFirst) {
  // Both ends of a range belong to it: a byte at 0x1FFF is accepted, one at 0x2000 is refused. An
  // image can also fall short of the range's start, as the 16 bytes from 0x0000 do when the range
  // begins at 0x0001.
  const struct {
    std::string bytes;
    ImageFormat format;
    AddressRange range;
    std::string address;  // in the message; empty: accepted
  } cases[] = {
      {std::string(0x2000, '\0'), ImageFormat::kBix, kLoadableRam, ""},
      {std::string(0x10, '\0'), ImageFormat::kBix, {0x0001, 0x1FFF}, "0x0000"},
      {":0120000055"
       "8A\n:00000001FF\n",
       ImageFormat::kHex, kLoadableRam, "0x2000"},
      {":011FFF0055"
       "8C\n:00000001FF\n",
       ImageFormat::kHex, kLoadableRam, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string refusal = Refusal(c.bytes, c.format, c.range);
    if (c.address.empty()) {
      EXPECT_EQ(refusal, "(read)");
    } else {
      EXPECT_NE(refusal.find("byte at " + c.address + ", outside the loadable range"),
                std::string::npos)
          << refusal;
    }
  }
}

TEST(ReadFirmwareImage, NamesTheFirstByteOutsideTheRangeExactly) {
  EXPECT_EQ(Refusal(":01300000AA25\n:00000001FF\n", ImageFormat::kHex),
            "wiremon: 'image' holds a byte at 0x3000, outside the loadable range 0x0000-0x1FFF; "
            "nothing was sent\n");
  // The same byte, now just below the range instead of above it; the message quotes the range that
  // was given.
  EXPECT_EQ(Refusal(":01300000AA25\n:00000001FF\n", ImageFormat::kHex, {0x3001, 0x3FFF}),
            "wiremon: 'image' holds a byte at 0x3000, outside the loadable range 0x3001-0x3FFF; "
            "nothing was sent\n");
}

TEST(ReadFirmwareImage, ABixImageLongerThanTheRangeIsRefusedWithTheWayOut) {
  // The size in the advice is that of the range: 0x0000-0x000E holds 15 bytes, hence 0x000F, and
  // 16 bytes are one too many. The last row is short enough but starts below its range, so it gets
  // the message about a single byte instead.
  const struct {
    std::size_t length;
    AddressRange range;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {0x10000, kLoadableRam,
       "wiremon: 'image' is a BIX image of 65536 bytes, more than the loadable range "
       "0x0000-0x1FFF holds; nothing was sent: write it with imgpack -M 0x2000, or give "
       "--range\n"},
      {0x2001, kLoadableRam,
       "wiremon: 'image' is a BIX image of 8193 bytes, more than the loadable range "
       "0x0000-0x1FFF holds; nothing was sent: write it with imgpack -M 0x2000, or give "
       "--range\n"},
      {0x10,
       {0x0000, 0x000E},
       "wiremon: 'image' is a BIX image of 16 bytes, more than the loadable range "
       "0x0000-0x000E holds; nothing was sent: write it with imgpack -M 0x000F, or give "
       "--range\n"},
      {0x1000, {0x0000, 0x0FFF}, ""},
      {0x10000, {0x0000, 0xFFFF}, ""},
      {0x10,
       {0x0001, 0x1FFF},
       "wiremon: 'image' holds a byte at 0x0000, outside the loadable range 0x0001-0x1FFF; "
       "nothing was sent\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string refusal = Refusal(std::string(c.length, '\x11'), ImageFormat::kBix, c.range);
    EXPECT_EQ(refusal, c.refusal.empty() ? "(read)" : c.refusal);
  }
}

TEST(ReadFirmwareImage, RefusesDamagedAndEmptyImagesWithOneMessage) {
  // The first record's bytes add up to 0x56, which calls for the checksum 0xAA, not 0xAB. The
  // second announces one data byte but ends before it.
  const std::string cases[] = {
      ":0100000055AB\n",           // checksum
      ":01000000\n",               // short record
      std::string(0x10001, '\0'),  // BIX longer than the address space
      "",                          // nothing to load
  };
  for (const std::string& bytes : cases) {
    // Only a text that starts with a colon is read as hex; the zeros and the empty image go in as
    // BIX.
    const std::string refusal =
        Refusal(bytes, bytes.starts_with(':') ? ImageFormat::kHex : ImageFormat::kBix);
    EXPECT_NE(refusal, "(read)");
    EXPECT_EQ(refusal.back(), '\n');
  }
}

TEST(ReadFirmwareImage, WithoutAFormatTheContentTellsItAndANamedFormatWins) {
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first one, after seven characters.
  const std::string iic("\xb2\x47\x05\x31\x21\x34\x12\x00\x02\x00\x10\xAA\xBB\x80\x01\x7F\x92\x00",
                        18);
  // The same 18 bytes give two bytes at 0x0010 when the content decides, and all 18 from 0x0000
  // when BIX is named. A byte order mark and white space may precede the first colon of a hex
  // image, but a colon after other bytes does not make one.
  const struct {
    std::string bytes;
    std::optional<ImageFormat> format;
    std::uint16_t address;
    std::size_t length;
    std::optional<std::uint8_t> prom_type;
  } cases[] = {
      {iic, std::nullopt, 0x0010, 2, 0xB2},
      {iic, ImageFormat::kBix, 0x0000, 18, std::nullopt},
      {std::string("\xb2\x47\x05", 3), std::nullopt, 0x0000, 3, std::nullopt},  // not IIC's layout
      {"\xEF\xBB\xBF\r\n \t\n:020005001122C6\n:00000001FF\n", std::nullopt, 0x0005, 2,
       std::nullopt},
      {std::string("\x02\x00\x10:", 4), std::nullopt, 0x0000, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    auto read = ReadFirmwareImage({"image", std::string_view(c.bytes), c.format}, kLoadableRam);
    // The message is evaluated only when the assertion fails, which is when the variant does hold
    // the string; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<FirmwareImage>(read)) << std::get<std::string>(read);
    const FirmwareImage& image = std::get<FirmwareImage>(read);
    ASSERT_EQ(image.runs.size(), 1u);
    EXPECT_EQ(image.runs[0].address, c.address);
    EXPECT_EQ(image.runs[0].bytes.size(), c.length);
    EXPECT_EQ(image.prom_type, c.prom_type);
  }
}

}  // namespace
}  // namespace wiremon
