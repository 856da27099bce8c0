// The watch list: SPECs and watch files, the variables of a symbol table, the requests of a tick
// and the texts of the values.

#include "watch.h"

#include <gtest/gtest.h>

namespace wiremon {
namespace {

// An expected value without a type, which ValueText and ValueField write as hexadecimal bytes. The
// size has 32 bits because the whole space, 0x10000 bytes, does not fit in 16.
WatchedValue Bytes(std::string name, std::uint16_t address, std::uint32_t size) {
  return {.name = std::move(name), .address = address, .size = size};
}
WatchedValue Typed(std::string name, std::uint16_t address, ValueType type, bool be = false) {
  return {.name = std::move(name),
          .address = address,
          .size = TypeSize(type),
          .type = type,
          .big_endian = be};
}

// Holds reachable and unreachable symbols, each integer type by sign and size, and variables
// without a sign, which are watched as bytes. The external RAM symbols are added out of address
// order, so a list by address has to sort them.
SymbolTable Table() {
  SymbolTable table;
  const auto add = [&](std::string name, std::uint32_t address, std::uint32_t size,
                       std::optional<bool> is_signed, AddressSpace space) {
    Symbol& symbol = table.symbols.emplace_back();
    symbol.name = std::move(name);
    symbol.address = address;
    symbol.size = size;
    symbol.is_signed = is_signed;
    symbol.space = space;
  };
  add("fast", 0x08, 1, false, AddressSpace::kInternalRam);
  add("flag", 0, 1, std::nullopt, AddressSpace::kBit);
  add("P0", 0x80, 1, false, AddressSpace::kSfr);
  add("abs", 0x90, 1, std::nullopt, AddressSpace::kUnknown);
  // A code symbol counts as reachable: ParseWatchEntry accepts it and ReachableVariables lists it
  // first, as the lowest address.
  add("table", 0x1C0, 3, std::nullopt, AddressSpace::kCode);
  add("delta", 0x1804, 2, true, AddressSpace::kExternalRam);
  add("ticks", 0x1802, 2, false, AddressSpace::kExternalRam);
  add("balance", 0x180A, 4, true, AddressSpace::kExternalRam);
  add("offset8", 0x1801, 1, true, AddressSpace::kExternalRam);
  add("uptime", 0x1806, 4, false, AddressSpace::kExternalRam);
  add("buffer", 0x180E, 4, std::nullopt, AddressSpace::kExternalRam);
  // Two bytes at 0xFFFF would end at 0x10000, past the last address, so the name is refused and
  // ReachableVariables leaves it out.
  add("last", 0xFFFF, 2, std::nullopt, AddressSpace::kExternalRam);
  // The name is also four hexadecimal digits, so it can be read as the address 0xD00D; the
  // symbol's own address, 0x1900, tells which reading was taken.
  add("D00D", 0x1900, 1, false, AddressSpace::kExternalRam);
  return table;
}

// Either value is set and error is empty, or value is empty and error holds the whole message,
// which starts with the entry in quotes.
struct SpecCase {
  std::string entry;
  std::optional<WatchedValue> value;
  std::string error;
};

TEST(WatchSpec, ParsesEachFormOrSaysWhatIsWrong) {
  const SymbolTable table = Table();
  const std::string internal =
      "' is in the 8051's internal RAM, which the memory request 0xA0 cannot reach; declare it "
      "__xdata (in external RAM) to watch it";
  // The edges of the space decide several cases. 0-FFFF has 0xFFFF - 0 + 1 = 0x10000 bytes; an i32
  // at FFFC ends exactly at FFFF and is accepted, while a u32 at FFFD would need 0x10000. A bare
  // 10000 matches no form at all, but after x= it is a bad ADDR, since the '=' has settled which
  // form is meant.
  const std::vector<SpecCase> cases = {
      {"1812", Bytes("1812", 0x1812, 1), ""},
      {"0x1812", Bytes("0x1812", 0x1812, 1), ""},
      {"1800-1803", Bytes("1800-1803", 0x1800, 4), ""},
      {"0-FFFF", Bytes("0-FFFF", 0, 0x10000), ""},
      {"FFFF-FFFF", Bytes("FFFF-FFFF", 0xFFFF, 1), ""},
      {"c=1802:u16", Typed("c", 0x1802, ValueType::kU16), ""},
      {"c=1802:i16be", Typed("c", 0x1802, ValueType::kI16, true), ""},
      {"_x9=0:u8", Typed("_x9", 0, ValueType::kU8), ""},
      {"x=FFFC:i32", Typed("x", 0xFFFC, ValueType::kI32), ""},
      {"x=FFFF", Bytes("x", 0xFFFF, 1), ""},
      {"x=FFFD:u32", std::nullopt, "'x=FFFD:u32': the value runs past FFFF"},
      {"x=10000", std::nullopt, "'x=10000': ADDR must be a hexadecimal address up to FFFF"},
      {"x=", std::nullopt, "'x=': ADDR must be a hexadecimal address up to FFFF"},
      {"x=10:u64", std::nullopt,
       "'x=10:u64': TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' after it for "
       "big-endian"},
      {"x=10:", std::nullopt,
       "'x=10:': TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' after it for big-endian"},
      {"9x=10", std::nullopt,
       "'9x=10': NAME must be letters, digits and '_', not starting with a digit"},
      {"=10", std::nullopt,
       "'=10': NAME must be letters, digits and '_', not starting with a digit"},
      {"1900-1800", std::nullopt, "'1900-1800': FIRST must not be above LAST"},
      {"1800-", std::nullopt, "'1800-': expected ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME"},
      {"10000", std::nullopt, "'10000': expected ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME"},
      {"", std::nullopt, "'': expected ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME"},
      // Names from the symbol table: typed by its sign and size, bytes otherwise.
      {"ticks", Typed("ticks", 0x1802, ValueType::kU16), ""},
      {"delta", Typed("delta", 0x1804, ValueType::kI16), ""},
      {"offset8", Typed("offset8", 0x1801, ValueType::kI8), ""},
      {"uptime", Typed("uptime", 0x1806, ValueType::kU32), ""},
      {"balance", Typed("balance", 0x180A, ValueType::kI32), ""},
      {"buffer", Bytes("buffer", 0x180E, 4), ""},
      {"table", Bytes("table", 0x1C0, 3), ""},
      {"D00D", Typed("D00D", 0x1900, ValueType::kU8), ""},  // the name wins over the address
      {"missing", std::nullopt, "'missing': the symbol file names no such variable"},
      // NAME:TYPE: the symbol's address, the given type.
      {"buffer:i16be", Typed("buffer", 0x180E, ValueType::kI16, true), ""},
      {"ticks:u8", Typed("ticks", 0x1802, ValueType::kU8), ""},
      {"missing:u8", std::nullopt, "'missing:u8': the symbol file names no such variable"},
      {"buffer:u64", std::nullopt,
       "'buffer:u64': TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' after it for "
       "big-endian"},
      {"fast:u8", std::nullopt, "'fast:u8': 'fast" + internal},
      {"fast", std::nullopt, "'fast': 'fast" + internal},
      {"flag", std::nullopt,
       "'flag': 'flag' is a bit, which the memory request 0xA0 cannot reach; declare it __xdata "
       "(in external RAM) to watch it"},
      {"P0", std::nullopt,
       "'P0': 'P0' is a special function register, which the memory request 0xA0 cannot reach; "
       "declare it __xdata (in external RAM) to watch it"},
      {"abs", std::nullopt,
       "'abs': 'abs' is at an absolute address whose space the map does not tell (an SFR, or a "
       "variable declared __at); give the .cdb of a build with --debug, or write "
       "abs=ADDR[:TYPE] where it is in external RAM"},
      {"last", std::nullopt,
       "'last': 'last' has no size within the 64 KiB the memory request reaches"},
  };
  for (const SpecCase& c : cases) {
    // A fresh string for each case, so that an expected empty error shows that a successful parse
    // wrote no message.
    std::string error;
    EXPECT_EQ(ParseWatchEntry(c.entry, &table, error), c.value) << c.entry;
    EXPECT_EQ(error, c.error) << c.entry;
  }
  std::string error;
  // Without a table a word that is not an address cannot be looked up, and the message asks for
  // --symbols instead of saying that no such variable exists.
  EXPECT_FALSE(ParseWatchEntry("ticks", nullptr, error));
  EXPECT_EQ(error, "'ticks': a variable's name needs --symbols FILE, or write NAME=ADDR[:TYPE]");
  // With no table to hold the name, the entry that gave 0x1900 above falls back to one byte at the
  // address 0xD00D.
  EXPECT_EQ(ParseWatchEntry("D00D", nullptr, error), Bytes("D00D", 0xD00D, 1));
}

TEST(WatchFile, OneSpecALineWithCommentsAndBlankLines) {
  const SymbolTable table = Table();
  std::string error;
  // Covers what may surround a SPEC: leading spaces or a tab, a comment after it, a carriage
  // return before the newline. The last line has no newline and still counts.
  const auto values = ParseWatchFile(
      "# the counters\n"
      "\n"
      "  ticks   # by name\r\n"
      "\tc=1802:u16be\n"
      "1800-1801",
      "w.txt", &table, error);
  ASSERT_TRUE(values) << error;
  EXPECT_EQ(*values, (std::vector<WatchedValue>{Typed("ticks", 0x1802, ValueType::kU16),
                                                Typed("c", 0x1802, ValueType::kU16, true),
                                                Bytes("1800-1801", 0x1800, 2)}));
  // An empty file is a valid list of no values, not a failure.
  EXPECT_EQ(ParseWatchFile("", "w.txt", nullptr, error), std::vector<WatchedValue>{});
}

TEST(WatchFile, AWrongLineIsNamedByFileAndLine) {
  const SymbolTable table = Table();
  std::string error;
  EXPECT_FALSE(ParseWatchFile("1800\n# x\n\nfast\n1801\n", "w.txt", &table, error));
  EXPECT_EQ(error,
            "w.txt:4: 'fast': 'fast' is in the 8051's internal RAM, which the memory "
            "request 0xA0 cannot reach; declare it __xdata (in external RAM) to watch it");
  EXPECT_FALSE(ParseWatchFile("1800\r\nx=1:u9\r\n", "dir/w", nullptr, error));
  EXPECT_EQ(error,
            "dir/w:2: 'x=1:u9': TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' "
            "after it for big-endian");
}

TEST(WatchList, SymbolsAloneWatchEveryReachableVariableByAddress) {
  const auto values = ReachableVariables(Table());
  std::vector<std::string> names;
  for (const WatchedValue& value : values) names.push_back(value.name);
  // Eight of the 13 symbols remain, sorted by address from 0x1C0 to 0x1900. fast, flag, P0 and abs
  // are dropped for their address spaces and last for its size.
  EXPECT_EQ(names, (std::vector<std::string>{"table", "offset8", "ticks", "delta", "uptime",
                                             "balance", "buffer", "D00D"}));
}

TEST(ReadPlan, OneRequestPerContiguousRunWithinTheDriversPiece) {
  // Given out of address order, so the plan has to sort them. t, d and u join end to end: 0x1802 +
  // 2 is 0x1804, and 0x1804 + 2 is 0x1806, where u's four bytes bring the run to eight.
  const std::vector<WatchedValue> values = {
      Typed("u", 0x1806, ValueType::kU32),
      Typed("t", 0x1802, ValueType::kU16),
      Typed("d", 0x1804, ValueType::kI16),
      Bytes("b", 0x2000, 3),
      Typed("again", 0x1803, ValueType::kU16),  // overlaps t and d
      Bytes("far", 0x3000, 1)};
  EXPECT_EQ(ReadPlan(values, 4096),
            (std::vector<ReadPiece>{{0x1802, 8}, {0x2000, 3}, {0x3000, 1}}));
  // A typed value that would straddle two pieces starts one of its own; bytes are split.
  EXPECT_EQ(ReadPlan(values, 5),
            (std::vector<ReadPiece>{{0x1802, 4}, {0x1806, 4}, {0x2000, 3}, {0x3000, 1}}));
  // Five bytes would hold a and three bytes of b, but b has to stay whole, so the first piece
  // stops after two.
  EXPECT_EQ(
      ReadPlan(std::vector{Typed("a", 0x10, ValueType::kU16), Typed("b", 0x12, ValueType::kU32)},
               5),
      (std::vector<ReadPiece>{{0x10, 2}, {0x12, 4}}));
  EXPECT_EQ(ReadPlan(std::vector{Bytes("b", 0x10, 5)}, 2),
            (std::vector<ReadPiece>{{0x10, 2}, {0x12, 2}, {0x14, 1}}));
  // One byte a request: every byte is read on its own.
  EXPECT_EQ(ReadPlan(std::vector{Typed("t", 0xFFFE, ValueType::kU16)}, 1),
            (std::vector<ReadPiece>{{0xFFFE, 1}, {0xFFFF, 1}}));
  EXPECT_EQ(ReadPlan(std::vector{Bytes("all", 0, 0x10000)}, 0x10000),
            (std::vector<ReadPiece>{{0, 0x10000}}));
  EXPECT_EQ(ReadPlan({}, 64), std::vector<ReadPiece>{});
}

TEST(ReadPlan, AValueIsTakenWholeFromOnePieceOrNotAtAll) {
  // t takes the last byte of the first piece and the first byte of the second, and b needs both
  // pieces in full.
  const std::vector<WatchedValue> values = {Typed("t", 0x11, ValueType::kU16), Bytes("b", 0x10, 4)};
  const std::vector<ReadPiece> plan = {{0x10, 2}, {0x12, 2}};
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(Assemble(values, plan, {B{1, 2}, B{3, 4}}), (WatchReadings{B{2, 3}, B{1, 2, 3, 4}}));
  // Both values need a byte of the lost piece, so neither is answered; t's first byte, which did
  // arrive, is not given alone.
  EXPECT_EQ(Assemble(values, plan, {B{1, 2}, std::nullopt}),
            (WatchReadings{std::nullopt, std::nullopt}));
  // A piece whose bytes do not match its size is not used.
  EXPECT_EQ(Assemble(values, plan, {B{1}, B{3, 4}}), (WatchReadings{std::nullopt, std::nullopt}));
  EXPECT_EQ(Assemble(std::vector{Typed("t", 0x12, ValueType::kU16)}, plan, {B{1, 2}, B{3, 4}}),
            (WatchReadings{B{3, 4}}));
  // All 64 KiB a byte a request, as through the Windows host driver, and a value across them.
  const std::vector<WatchedValue> all = {Bytes("all", 0, 0x10000),
                                         Typed("t", 0xFFFE, ValueType::kU16)};
  const std::vector<ReadPiece> bytewise = ReadPlan(all, 1);
  ASSERT_EQ(bytewise.size(), 0x10000u);
  WatchReadings pieces;
  // Seven times the address, cut to a byte, differs between any two addresses less than 256 apart,
  // so a byte taken from a nearby place shows up.
  for (const ReadPiece& piece : bytewise) pieces.push_back(B{std::uint8_t(piece.address * 7)});
  const WatchReadings readings = Assemble(all, bytewise, pieces);
  ASSERT_TRUE(readings[0]);
  for (std::uint32_t address = 0; address < 0x10000; ++address) {
    ASSERT_EQ((*readings[0])[address], std::uint8_t(address * 7)) << address;
  }
  EXPECT_EQ(readings[1], (B{std::uint8_t(0xFFFE * 7), std::uint8_t(0xFFFF * 7)}));
}

TEST(ValueText, DecimalAndHexForIntegersHexForBytes) {
  using B = std::vector<std::uint8_t>;
  struct Case {
    WatchedValue value;
    B bytes;
    std::string text, field;
  };
  // The bytes 02 01 are 0x0102 = 258 with the low byte first and 0x0201 = 513 big-endian; the
  // hexadecimal part follows the value, not the order in memory. A signed value with its top bit
  // set has the full range taken off: 0xFE is 254 - 256 = -2. 4000000000 is above the largest
  // signed 32-bit number, so it shows that a u32 is not turned negative.
  const std::vector<Case> cases = {
      {Typed("a", 0, ValueType::kU8), {0xC8}, "200 (0xC8)", "200"},
      {Typed("a", 0, ValueType::kI8), {0xFE}, "-2 (0xFE)", "-2"},
      {Typed("a", 0, ValueType::kI8), {0x7F}, "127 (0x7F)", "127"},
      {Typed("a", 0, ValueType::kI8), {0x80}, "-128 (0x80)", "-128"},
      {Typed("a", 0, ValueType::kU16), {0x02, 0x01}, "258 (0x0102)", "258"},
      {Typed("a", 0, ValueType::kU16, true), {0x02, 0x01}, "513 (0x0201)", "513"},
      {Typed("a", 0, ValueType::kI16), {0xFD, 0xFF}, "-3 (0xFFFD)", "-3"},
      {Typed("a", 0, ValueType::kI16, true), {0xFF, 0xFD}, "-3 (0xFFFD)", "-3"},
      {Typed("a", 0, ValueType::kU32),
       {0x00, 0x28, 0x6B, 0xEE},
       "4000000000 (0xEE6B2800)",
       "4000000000"},
      {Typed("a", 0, ValueType::kI32),
       {0xEB, 0x32, 0xA4, 0xF8},
       "-123456789 (0xF8A432EB)",
       "-123456789"},
      {Typed("a", 0, ValueType::kI32), {0, 0, 0, 0x80}, "-2147483648 (0x80000000)", "-2147483648"},
      {Typed("a", 0, ValueType::kI32, true),
       {0x80, 0, 0, 1},
       "-2147483647 (0x80000001)",
       "-2147483647"},
      {Bytes("a", 0, 3), {0x0A, 0xFF, 0}, "0A FF 00", "0AFF00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueText(c.value, c.bytes), c.text) << c.text;
    EXPECT_EQ(ValueField(c.value, c.bytes), c.field) << c.text;
  }
}

TEST(WatchReport, NameAddressValueAlignedAndEmptyWhereUnanswered) {
  using B = std::vector<std::uint8_t>;
  const std::vector<WatchedValue> values = {Typed("ticks", 0x1802, ValueType::kU16),
                                            Bytes("1800-1801", 0x1800, 2),
                                            Typed("a", 0xF, ValueType::kU8)};
  // The name column is as wide as the longest name, nine characters, with two spaces after it, and
  // addresses have four digits, so 0xF becomes 000F. A row without a reading ends right after its
  // address, with no trailing spaces.
  EXPECT_EQ(WatchReport(values, {B{2, 1}, std::nullopt, B{7}}),
            "ticks      1802  258 (0x0102)\n"
            "1800-1801  1800\n"
            "a          000F  7 (0x07)\n");
}

}  // namespace
}  // namespace wiremon
