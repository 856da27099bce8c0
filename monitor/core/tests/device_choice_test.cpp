/*
 * Checks the way from a --device text to one board. ParseBoardSelector turns the text into a USB
 * ID, a bus address or a device path, Matches holds that against an attached board, and
 * ChooseDevice sorts a list into none, one or several. Other tests fix the exact wording shown to
 * the user, part of which depends on the platform, and the layout of a hex dump.
 */
#include "device_choice.h"

#include <gtest/gtest.h>

#include "memory_command.h"

namespace wiremon {
namespace {

TEST(ParseBoardSelector, Forms) {
  // The number of digits separates the two colon forms: four hexadecimal digits on each side are a
  // USB ID, one to three decimal digits a bus address. Leading zeros do not count, so 001:004 and
  // 1:4 are equal. Signs, spaces, a 0x prefix and a second colon are refused, and a bare korvo-0
  // is no device path.
  const std::pair<const char*, std::optional<BoardSelector>> cases[] = {
      {"0547:2131", korvo::UsbId{0x0547, 0x2131}},
      {"ABCD:12ef", korvo::UsbId{0xabcd, 0x12ef}},
      {"001:004", BusAddress{1, 4}},
      {"1:4", BusAddress{1, 4}},
      {"999:999", BusAddress{999, 999}},
      {R"(\\.\korvo-1)", std::string(R"(\\.\korvo-1)")},
      {"0547:213", std::nullopt},  // neither four hex digits nor up to three decimal ones
      {"0547:21311", std::nullopt},
      {"1000:1", std::nullopt},
      {"1:", std::nullopt},
      {":4", std::nullopt},
      {"-1:4", std::nullopt},
      {"+1:4", std::nullopt},
      {"1:4 ", std::nullopt},
      {"0x47:2131", std::nullopt},
      {"1:4:5", std::nullopt},
      {"korvo-0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, selector] : cases) {
    EXPECT_EQ(ParseBoardSelector(text), selector) << text;
  }
}

TEST(DeviceChoice, WhatASpecMatches) {
  const AttachedBoard board{korvo::UsbId{0x0547, 0x2131}, "001:004", true};
  const AttachedBoard stranger{korvo::UsbId{0x1234, 0x5678}, "002:001", true};
  const AttachedBoard legacy{std::nullopt, R"(\\.\korvo-0)", true};
  // Without a selector a board matches by its known ID, and a legacy device matches although it
  // has no ID.
  EXPECT_TRUE(Matches(std::nullopt, board));
  EXPECT_FALSE(Matches(std::nullopt, stranger));
  EXPECT_TRUE(Matches(std::nullopt, legacy));
  const BoardSelector stranger_id = korvo::UsbId{0x1234, 0x5678};
  EXPECT_TRUE(Matches(stranger_id, stranger));
  EXPECT_FALSE(Matches(stranger_id, board));
  // A device without an ID can never match a selector that asks for one.
  EXPECT_FALSE(Matches(stranger_id, legacy));
  EXPECT_TRUE(Matches(BoardSelector{BusAddress{2, 1}}, stranger));
  EXPECT_FALSE(Matches(BoardSelector{BusAddress{1, 5}}, board));
  EXPECT_TRUE(Matches(BoardSelector{std::string(R"(\\.\korvo-0)")}, legacy));
  EXPECT_FALSE(Matches(BoardSelector{std::string(R"(\\.\korvo-1)")}, legacy));
  // Wanted sees only the ID and not the place, so a bus address cannot rule a board out at this
  // point; Matches decides that later.
  EXPECT_TRUE(Wanted(BoardSelector{BusAddress{9, 9}}, {0x1234, 0x5678}));
  EXPECT_FALSE(Wanted(std::nullopt, {0x0547, 0x2132}));
}

TEST(DeviceChoice, OneSeveralOrNone) {
  const AttachedBoard first{korvo::UsbId{0x0547, 0x2131}, "001:004", true};
  const AttachedBoard second{korvo::UsbId{0x0547, 0x2131}, "001:007", false};
  const AttachedBoard stranger{korvo::UsbId{0x1234, 0x5678}, "002:001", true};
  // The stranger comes first in the list but does not match, so it must be neither the chosen
  // board nor counted among the two.
  const DeviceChoice several = ChooseDevice(std::nullopt, {stranger, first, second});
  EXPECT_EQ(several.kind, DeviceChoice::Kind::kSeveral);
  // Even with several matches the first is filled in, for a caller that goes on with it as
  // FirstOfSeveralText announces.
  EXPECT_EQ(several.board, first);
  EXPECT_EQ(several.matching, (std::vector<AttachedBoard>{first, second}));
  EXPECT_EQ(SeveralBoardsText(several.matching),
            "wiremon: 2 boards match, so nothing was sent; choose one with --device:\n"
            "  --device 001:004  (0547:2131)\n"
            "  --device 001:007  (0547:2131)\n");
  EXPECT_EQ(FirstOfSeveralText(several),
            "wiremon: 2 boards match; using the first, 0547:2131 at 001:004 (--device chooses "
            "another)\n");
  const DeviceChoice one = ChooseDevice(BoardSelector{BusAddress{1, 7}}, {stranger, first, second});
  EXPECT_EQ(one.kind, DeviceChoice::Kind::kChosen);
  // This board is marked as not accessible and is still chosen: access plays no part in the
  // choice.
  EXPECT_EQ(one.board, second);
  EXPECT_EQ(ChooseDevice(std::nullopt, {stranger}).kind, DeviceChoice::Kind::kNone);
  EXPECT_EQ(ChooseDevice(std::nullopt, {}).kind, DeviceChoice::Kind::kNone);
}

TEST(DeviceChoice, Texts) {
  // The third field picks the ending, can be opened or access refused. IDs are written in lower
  // case, and a device without an ID is shown by its place alone.
  EXPECT_EQ(BoardListText({{korvo::UsbId{0x1234, 0xabcd}, "003:012", true},
                           {korvo::UsbId{0x0547, 0x2131}, "001:004", false},
                           {std::nullopt, R"(\\.\korvo-0)", true}}),
            "1234:abcd at 003:012: can be opened\n"
            "0547:2131 at 001:004: access refused\n"
            "\\\\.\\korvo-0: can be opened\n");
  // DefaultSearchText differs between platforms, so the expected text is put together from it.
  EXPECT_EQ(BoardListText({}), "no board attached " + DefaultSearchText() + "\n");
  EXPECT_EQ(NoBoardText(std::nullopt, "nothing was loaded"),
            "wiremon: no board " + DefaultSearchText() + "; nothing was loaded\n");
  EXPECT_EQ(NoBoardText(korvo::UsbId{0x1234, 0xabcd}, ""),
            "wiremon: no board with USB ID 1234:abcd\n");
  // A bus address is padded to three digits on each side: 1 and 4 give 001:004.
  EXPECT_EQ(NoBoardText(BusAddress{1, 4}, "nothing was sent"),
            "wiremon: no board at 001:004; nothing was sent\n");
  EXPECT_EQ(NoBoardText(std::string(R"(\\.\korvo-2)"), ""),
            "wiremon: no board at \\\\.\\korvo-2\n");
}

#ifndef _WIN32
TEST(DeviceChoice, LinuxLooksForTheKnownIds) {
  EXPECT_EQ(DefaultSearchText(), "with USB ID 0547:2131");
}
#else
TEST(DeviceChoice, OnWindowsARefusedBoardIsHeldElsewhereOrNeedsWinusb) {
  EXPECT_EQ(AccessRefusedText("0547:2131 at 001:004"),
            "wiremon: the system refused access to the board 0547:2131 at 001:004; close any "
            "other program that uses it, or bind the board to WinUSB as README.md says (wiremon "
            "--list shows which boards may be opened)\n");
}
#endif

TEST(HexDump, AddressSixteenBytesAndAscii) {
  std::vector<std::uint8_t> bytes;
  // Steps of 3 from 0x1E give 0x1E, 0x21 and so on up to 0x57 for the twentieth byte, which covers
  // one unprintable byte and many printable ones.
  for (unsigned i = 0; i < 20; ++i) bytes.push_back(static_cast<std::uint8_t>(0x1E + i * 3));
  // Twenty bytes make a full row of 16 and a row of 4, whose address is 0xFFEC + 16 = 0xFFFC. The
  // short row is padded so that its text column lines up, and the last byte falls on 0xFFFF.
  EXPECT_EQ(HexDump(0xFFEC, bytes),
            "FFEC  1E 21 24 27 2A 2D 30 33 36 39 3C 3F 42 45 48 4B  .!$'*-0369<?BEHK\n"
            "FFFC  4E 51 54 57                                      NQTW\n");
  // The edges of printable ASCII: 0x7E and 0x20 appear as themselves, while 0x7F and 0x1F, one
  // step outside, become dots.
  EXPECT_EQ(HexDump(0, std::vector<std::uint8_t>{0x7E, 0x7F, 0x1F, 0x20}),
            "0000  7E 7F 1F 20                                      ~.. \n");
}

}  // namespace
}  // namespace wiremon
