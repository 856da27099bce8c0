/*
 * Checks the assembler text that write_a51 produces, and the symbol that default_symbol derives
 * from an output name. The writer tests fill a memory image through put, run the writer with the
 * fixed settings of a51_options and compare the whole text with header, the expected blocks and
 * kEnd. They also check both counters, which start at zero in each test.
 */
#include "a51_format.h"

#include <gtest/gtest.h>

using namespace imgpack;

namespace {

const std::string kRule =
    ";;--------------------------------------------------------------------------------------\r\n";
// A fixed time keeps the expected text the same on every run.
const DateTimeText kWhen{"15.12.2026", "14:05:09"};

A51Settings a51_options() {
  return {.output_name = "fw.a51", .source_name = "fw.hex", .symbol = "fw", .when = kWhen};
}

// Sets the present flag along with each byte, so that a stored zero differs from a gap. The bytes
// must fit below the image's size.
void put(MemoryImage& image, std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    image.data[address] = b;
    image.present[address++] = 1;
  }
}

// The file name and date are spelled out here and must match a51_options; only the source and
// symbol vary between tests.
std::string header(const std::string& source, const std::string& symbol) {
  return kRule + ";; File:\tfw.a51\r\n;; Source:\t" + source +
         "\r\n;; Date:\t15.12.2026 at 14:05:09\r\n" + kRule + symbol + "_seg\tsegment\tcode\r\n" +
         "\t\trseg\t" + symbol + "_seg\r\npublic\t\t" + symbol + "\r\n" + symbol + ":\r\n";
}

const std::string kEnd = "\t\tdb\t05aH\t\t;End of blocks\r\n\t\tend\r\n";

TEST(WriteA51, WorkedExample) {
  MemoryImage image(0x10000);
  put(image, 0x1000, {0x12, 0x34, 0x56});
  put(image, 0x2000, {0x78});
  std::string out;
  RunCounters counters;
  write_a51(out, a51_options(), image, counters);
  EXPECT_EQ(out, header("fw.hex", "fw") +
                     "\t\t; Type = a5H, Start = 1000H, Length = 0003H\r\n"
                     "\t\tdb\t0a5H,010H,000H,000H,003H\r\n"
                     "\t\tdb\t012H,034H,056H\r\n"
                     "\r\n"
                     "\t\t; Type = a5H, Start = 2000H, Length = 0001H\r\n"
                     "\t\tdb\t0a5H,020H,000H,000H,001H\r\n"
                     "\t\tdb\t078H\r\n"
                     "\r\n" +
                     kEnd);
  // Each block counts five header bytes plus its data, and the end marker counts one: (5 + 3) + (5
  // + 1) + 1 = 15.
  EXPECT_EQ(counters.bytes_written, 15);
  EXPECT_EQ(counters.code_bytes, 4);
}

TEST(WriteA51, DataLinesHoldSixteenValues) {
  MemoryImage image(0x10000);
  // Seventeen bytes, one more than a line holds, so the last value moves to a second db line.
  put(image, 0x0100, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                      0x0C, 0x0D, 0x0E, 0x0F, 0x10});
  // Exactly sixteen bytes: the full line must not be followed by an empty db line. Values from
  // 0xA0 up also show the leading zero before a hex letter.
  put(image, 0x0200, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xF8, 0xF9, 0xFA, 0xFB,
                      0xFC, 0xFD, 0xFE, 0xFF});
  std::string out;
  RunCounters counters;
  write_a51(out, a51_options(), image, counters);
  EXPECT_EQ(out, header("fw.hex", "fw") +
                     "\t\t; Type = a5H, Start = 0100H, Length = 0011H\r\n"
                     "\t\tdb\t0a5H,001H,000H,000H,011H\r\n"
                     "\t\tdb\t000H,001H,002H,003H,004H,005H,006H,007H,008H,009H,00aH,00bH,00cH,"
                     "00dH,00eH,00fH\r\n"
                     "\t\tdb\t010H\r\n"
                     "\r\n"
                     "\t\t; Type = a5H, Start = 0200H, Length = 0010H\r\n"
                     "\t\tdb\t0a5H,002H,000H,000H,010H\r\n"
                     "\t\tdb\t0a0H,0a1H,0a2H,0a3H,0a4H,0a5H,0a6H,0a7H,0f8H,0f9H,0faH,0fbH,0fcH,"
                     "0fdH,0feH,0ffH\r\n"
                     "\r\n" +
                     kEnd);
  // The blocks take 5 + 17 and 5 + 16 bytes, and the end marker one.
  EXPECT_EQ(counters.bytes_written, 22 + 21 + 1);
  EXPECT_EQ(counters.code_bytes, 33);
}

// Without a source the header says "(none)", and without a symbol the name comes from the output
// name, fw.a51. With no data, only the end marker is counted.
TEST(WriteA51, EmptyImageWithoutSourceOrSymbol) {
  A51Settings o = a51_options();
  o.source_name.reset();
  o.symbol.reset();
  std::string out;
  RunCounters counters;
  write_a51(out, o, MemoryImage(0x10000), counters);
  EXPECT_EQ(out, header("(none)", "fw") + kEnd);
  EXPECT_EQ(counters.bytes_written, 1);
  EXPECT_EQ(counters.code_bytes, 0);
}

TEST(DefaultSymbol, IsAnAssemblerIdentifierFromTheOutputName) {
  const struct {
    const char* output_name;
    const char* symbol;
  } cases[] = {
      {"fw.a51", "fw"},          {"out.d/my-fw.new.a51", "my_fw_new"},
      {"..\\fw\\9lives.a51", "_9lives"}, {".a51", "_"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_symbol(c.output_name), c.symbol) << c.output_name;
}

TEST(DefaultSymbol, LongestFileNameStartingWithADigitStillMakesAnIdentifier) {
  const std::string symbol = default_symbol("out.d/9" + std::string(254, 'x'));
  // The name has 255 characters, and the added underscore would make 256, so the last x is
  // dropped.
  EXPECT_EQ(symbol, "_9" + std::string(253, 'x'));
  EXPECT_TRUE(is_assembler_identifier(symbol));
}

}  // namespace
