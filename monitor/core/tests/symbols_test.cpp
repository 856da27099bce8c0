// The symbol files that sdcc writes for symbols/counter.c (made by symbols/make_fixtures.sh), and
// input that is neither, cut short or malformed.

#include "symbols.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace wiremon {
namespace {

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened yields an
// empty text, which the parser refuses.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(KORVO_SYMBOL_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// An empty is_signed means that the sign is not known or does not apply, as for an array or a bit.
Symbol Var(std::string name, std::uint32_t address, std::uint32_t size,
           std::optional<bool> is_signed, AddressSpace space) {
  Symbol symbol;
  symbol.name = std::move(name);
  symbol.address = address;
  symbol.size = size;
  symbol.is_signed = is_signed;
  symbol.space = space;
  return symbol;
}

constexpr auto kX = AddressSpace::kExternalRam;
constexpr auto kC = AddressSpace::kCode;
constexpr auto kI = AddressSpace::kInternalRam;

TEST(DebugFile, NamesEveryVariableWithSizeSignAndSpace) {
  const auto table = ParseDebugFile(Fixture("counter.cdb"));
  ASSERT_TRUE(table);
  // The vectors are compared element by element, so the order counts too: ascending addresses.
  // Arrays carry their whole size and no sign, and the __pdata variable counts as external RAM.
  const std::vector<Symbol> expected = {
      Var("flag", 0, 1, std::nullopt, AddressSpace::kBit),
      Var("fast", 0x08, 1, false, kI),
      Var("indirect", 0x0B, 1, false, kI),
      Var("P0", 0x80, 1, false, AddressSpace::kSfr),
      Var("table", 0x1C0, 3, std::nullopt, kC),
      Var("paged", 0x1800, 1, false, kX),
      Var("offset8", 0x1801, 1, true, kX),
      Var("ticks", 0x1802, 2, false, kX),
      Var("delta", 0x1804, 2, true, kX),
      Var("uptime", 0x1806, 4, false, kX),
      Var("balance", 0x180A, 4, true, kX),
      Var("buffer", 0x180E, 4, std::nullopt, kX),
      Var("counter8", 0x1812, 1, false, kX),
  };
  EXPECT_EQ(table->symbols, expected);
}

// A map gives no sizes or signs, so a size is the distance to the next symbol: ticks at 0x1802 and
// delta at 0x1804 make 2. The last symbol before an area's end reaches to that end, as fast does
// with 0x08 + 0x64 = 0x6C, although indirect lies at 0x0B in another area.
TEST(LinkerMap, NamesTheGlobalsWithTheirAreasSpaceAndSizeToTheNext) {
  const auto table = ParseLinkerMap(Fixture("counter.map"));
  ASSERT_TRUE(table);
  const std::vector<Symbol> expected = {
      Var("fast", 0x08, 0x64, std::nullopt, kI),  // to the end of its area
      Var("indirect", 0x0B, 1, std::nullopt, kI),
      Var("P0", 0x80, 0x20, std::nullopt, AddressSpace::kUnknown),
      Var("table", 0x1BF, 3, std::nullopt, kC),
      Var("paged", 0x1800, 1, std::nullopt, kX),
      Var("offset8", 0x1801, 1, std::nullopt, kX),
      Var("ticks", 0x1802, 2, std::nullopt, kX),
      Var("delta", 0x1804, 2, std::nullopt, kX),
      Var("uptime", 0x1806, 4, std::nullopt, kX),
      Var("balance", 0x180A, 4, std::nullopt, kX),
      Var("buffer", 0x180E, 4, std::nullopt, kX),
      Var("counter8", 0x1812, 1, std::nullopt, kX),
  };
  EXPECT_EQ(table->symbols, expected);
}

TEST(SymbolFile, TellsTheTwoFormatsByContentAndRefusesOthers) {
  // The debug file has one symbol more than the map: the bit variable flag, which the map's list
  // lacks.
  EXPECT_EQ(ParseSymbolFile(Fixture("counter.cdb"))->symbols.size(), 13u);
  EXPECT_EQ(ParseSymbolFile(Fixture("counter.map"))->symbols.size(), 12u);
  EXPECT_FALSE(ParseSymbolFile(""));
  // An Intel HEX record also starts with a colon and holds hexadecimal digits, yet is neither
  // format. The C source below names the same variables and is refused as well.
  EXPECT_FALSE(ParseSymbolFile(":100000000102030405060708090A0B0C0D0E0F1068\n"));
  EXPECT_FALSE(ParseSymbolFile(Fixture("counter.c")));
}

// Every prefix of both files, and each with one byte changed, parses without a fault; the
// sanitizer build checks that nothing is read outside the text.
TEST(SymbolFile, SurvivesEveryCutAndMalformedLine) {
  for (const char* name : {"counter.cdb", "counter.map"}) {
    const std::string text = Fixture(name);
    // Cuts lie 7 bytes apart and changed bytes 13 apart, which keeps the number of parses down.
    for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
      // The cut is a string of its own, so a read past its end does not land unnoticed in the rest
      // of the fixture.
      const std::string cut_text = text.substr(0, cut);
      (void)ParseSymbolFile(cut_text);
    }
    for (std::size_t at = 0; at < text.size(); at += 13) {
      // Most of these are separators of the records, so they split fields in the wrong place; F is
      // also a hexadecimal digit and can change a number without breaking its form.
      for (const char byte : {'\0', ':', '$', '(', '{', '\n', 'F'}) {
        std::string changed = text;
        changed[at] = byte;
        (void)ParseSymbolFile(changed);
      }
    }
  }
  // Besides missing fields, these hold numbers too large for 32 bits, such as the size 99999999999
  // and the nine-digit address FFFFFFFFF, and an area whose start plus size passes the 32-bit
  // limit.
  const std::vector<std::string> malformed = {
      "M:x\nS:G$\n",
      "M:x\nS:G$a$0_0$0({\n",
      "M:x\nS:G$a$0_0$0({99999999999}SC:U),F,0,0\nL:G$a$0_0$0:10\n",
      "M:x\nS:G$a$0_0$0({2}SI:U),F\nL:G$a$0_0$0:FFFFFFFFF\n",
      "M:x\nL:\nL::\nS:\n",
      "Area\n",
      "Area\n.  .ABS. = = = = = =\n",
      "Area x\nXSEG 00001801 00000011 = 17. bytes (XDATA)\nD: 00001801 _\nD:\n_x\n",
      "Area x\nXSEG FFFFFFFF FFFFFFFF = 17. bytes (XDATA)\nD: FFFFFFFF _a\n",
  };
  // The result is dropped because either outcome, a table or a refusal, will do; the parser only
  // has to return.
  for (const std::string& text : malformed) (void)ParseSymbolFile(text);
}

// The symbols come out of order and under a repeated area heading. Sorted, a runs from 0x1000 to
// b, 4 bytes, and b to c, 4 bytes, across the two headings. Nothing follows c, so it ends with the
// area at 0x1000 + 0x10 = 0x1010, which leaves 8.
TEST(SymbolFile, AMapAreasSizesWrapNeverAndEndAtTheArea) {
  const auto table = ParseLinkerMap(
      "Area x\n"
      "XSEG    00001000    00000010 =   16. bytes (REL,CON,XDATA)\n"
      "D:   00001004  _b   m\n"
      "D:   00001000  _a   m\n"
      "Area x\n"
      "XSEG    00001000    00000010 =   16. bytes (REL,CON,XDATA)\n"
      "D:   00001008  _c   m\n");
  ASSERT_TRUE(table);
  const std::vector<Symbol> expected = {Var("a", 0x1000, 4, std::nullopt, kX),
                                        Var("b", 0x1004, 4, std::nullopt, kX),
                                        Var("c", 0x1008, 8, std::nullopt, kX)};
  EXPECT_EQ(table->symbols, expected);
}

}  // namespace
}  // namespace wiremon
