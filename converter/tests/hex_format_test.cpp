#include "hex_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "test_sources.h"

namespace {

constexpr const char* kNotHex = "The input file is not a valid hex file.";
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// Ways of reading the same text: the usual buffer, the smallest one, and sources that hand out a
// few bytes per read (as a pipe may), so that refills fall at many places of every case.
struct Reading {
  std::size_t buffer;
  std::size_t max_read;
};
constexpr Reading kReadings[] = {{kHexReadBuffer, kWhole}, {500, kWhole}, {500, 1}, {512, 7}};

// The bytes stored as "address:value" pairs, in address order.
std::string stored(const MemoryImage& image) {
  std::string s;
  char item[16];
  for (std::uint32_t a = 0; a < image.size(); ++a) {
    if (!image.present[a]) continue;
    std::snprintf(item, sizeof item, "%s%04x:%02x", s.empty() ? "" : " ", a, image.data[a]);
    s += item;
  }
  return s;
}

// The failure's message, or "(loaded)" and the image; the same for every way of reading.
std::string outcome(std::string_view text, std::uint32_t memsize, MemoryImage* result = nullptr) {
  std::string first;
  for (const Reading& r : kReadings) {
    MemoryImage image(memsize);
    MemorySource source(text, r.max_read);
    const auto failure = load_hex(source, image, r.buffer);
    const std::string got = failure ? failure->message : "(loaded)";
    if (&r == kReadings) {
      first = got;
      if (result) *result = image;
    } else {
      EXPECT_EQ(got, first) << "buffer " << r.buffer << ", reads of at most " << r.max_read;
    }
  }
  return first;
}

std::string load_error(std::string_view text, std::uint32_t memsize = 0x10000) {
  return outcome(text, memsize);
}

std::string load_ok(std::string_view text, std::uint32_t memsize = 0x10000) {
  MemoryImage image(memsize);
  EXPECT_EQ(outcome(text, memsize, &image), "(loaded)");
  return stored(image);
}

TEST(LoadHex, MalformedInputEndsWithItsMessage) {
  const struct {
    const char* name;
    std::string text;
    std::uint32_t memsize;
    std::string message;
  } cases[] = {
      {"no colon", "0300000012345600\n", 0x10000, kNotHex},
      {"blank line", ":0100000012ED\n\n:00000001FF\n", 0x10000, kNotHex},
      {"fewer data characters than the count", ":0300000012\n", 0x10000, kNotHex},
      {"header only", ":04\n", 0x10000, kNotHex},
      {"type 04 with count 1", ":0100000401FA\n", 0x10000, kNotHex},
      {"type 02 without its data", ":02000002\n", 0x10000, kNotHex},
      {"record past memsize", ":0400FD0001020304F1\n", 0x100,
       "Error:  Input image too big for output file size.  Addr = 0xfd, len = 0x4.\n"},
      {"count 0 past memsize", ":00020000FE\n", 0x100,
       "Error:  Input image too big for output file size.  Addr = 0x200, len = 0x0.\n"},
      {"any data with memsize 0", ":01000000AA\n", 0,
       "Error:  Input image too big for output file size.  Addr = 0x0, len = 0x1.\n"},
      {"extended linear base counts", ":020000040001F9\n:01001000AA45\n", 0x10000,
       "Error:  Input image too big for output file size.  Addr = 0x10010, len = 0x1.\n"},
      {"extended segment base counts", ":020000021000EC\n:01001000AA45\n", 0x10000,
       "Error:  Input image too big for output file size.  Addr = 0x10010, len = 0x1.\n"},
      // 243 data bytes fit one read; a longer line's second piece starts without ":".
      {"line over 499 characters", ":F5000000" + std::string(2 * 245, '0') + "00\n", 0x10000,
       kNotHex},
  };
  for (const auto& c : cases) EXPECT_EQ(load_error(c.text, c.memsize), c.message) << c.name;
}

TEST(LoadHex, StoresDataRecordsAtTheirAddress) {
  EXPECT_EQ(load_ok(":0300100012345600\r\n:01002000AB00\n:00000001FF\n"),
            "0010:12 0011:34 0012:56 0020:ab");
  // Checksums are not checked, lower case is fine, a later record overwrites.
  EXPECT_EQ(load_ok(":0200000011ff00\n:0100010022FF\n"), "0000:11 0001:22");
  // Unknown types are data; the end record ends reading, whatever follows.
  EXPECT_EQ(load_ok(":0100000777FF\n:00000001FF\ngarbage\n"), "0000:77");
  EXPECT_EQ(load_ok(":0100000077FF"), "0000:77");
  EXPECT_EQ(load_ok(""), "");
}

TEST(LoadHex, AcceptsARecordEndingExactlyAtMemsize) {
  EXPECT_EQ(load_ok(":0400FC0001020304F1\n", 0x100), "00fc:01 00fd:02 00fe:03 00ff:04");
  // An empty image takes an empty record.
  EXPECT_EQ(load_ok(":00000000FF\n", 0), "");
}

TEST(LoadHex, AddressRecordsSetTheBaseAndStartRecordsAreSkipped) {
  EXPECT_EQ(load_ok(":020000040000FA\n:0100100055FF\n"), "0010:55");
  EXPECT_EQ(load_ok(":020000020100FB\n:0100100055FF\n"), "1010:55");
  EXPECT_EQ(load_ok(":0400000300001234B3\n:04000005000012349F\n:0100000055FF\n"), "0000:55");
}

TEST(LoadHex, ReadsAsText) {
  // CR LF is one line end; 0x1A ends the text as the end of the file does.
  EXPECT_EQ(load_ok(":0100000011EE\r\n:0100010022EE\r\n\x1A:zz\n"), "0000:11 0001:22");
  // Fields convert like strtol: white space, a sign and non-digits are not rejected.
  EXPECT_EQ(load_ok(": 1000000 5xx\n"), "0000:05");
  EXPECT_EQ(load_ok(":01000000-1\n"), "0000:ff");
  // A record that fills a 499-character read exactly still loads.
  const std::string longest = ":F3000000" + std::string(2 * 243, '1') + "00\n";
  ASSERT_EQ(longest.size(), 498u);
  MemoryImage image(0x10000);
  ASSERT_EQ(outcome(longest, 0x10000, &image), "(loaded)");
  EXPECT_EQ(image.present[242], 1);
  EXPECT_EQ(image.data[242], 0x11);
  EXPECT_EQ(image.present[243], 0);
}

}  // namespace

namespace {

// A data record of `count` bytes 0x5A at `address`, padded with checksum characters (never read)
// to `length` characters before its line end.
std::string record(unsigned address, unsigned count, std::size_t length, const char* line_end) {
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X00", count, address);
  std::string line = head;
  for (unsigned k = 0; k < count; ++k) line += "5A";
  line.resize(std::max(line.size(), length), '0');
  return line + line_end;
}

// 15 bytes ahead of the line under test, so that with a buffer of 500 bytes its characters, its
// CR or its LF fall on either side of the first refill.
const std::string kLead = ":0100000011EE\r\n";

TEST(LoadHex, LinesUpTo499CharactersWithTheirLineEndFitOneRead) {
  const struct {
    std::size_t length;  // before the line end
    const char* line_end;
    bool loads;
  } cases[] = {
      {497, "\n", true},  {498, "\n", true},  {499, "\n", false},
      // CR LF reads as one character.
      {497, "\r\n", true}, {498, "\r\n", true}, {499, "\r\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = kLead + record(0x100, 200, c.length, c.line_end) + ":00000001FF\n";
    ASSERT_EQ(text.size(), 15 + c.length + std::strlen(c.line_end) + 12);
    MemoryImage image(0x10000);
    EXPECT_EQ(outcome(text, 0x10000, &image), c.loads ? "(loaded)" : kNotHex)
        << c.length << " characters and " << std::strlen(c.line_end) << " line end bytes";
    // The first piece of a line that is too long loads before its second piece is refused.
    EXPECT_EQ(image.present[0x100 + 199], 1) << c.length;
  }
}

TEST(LoadHex, ACarriageReturnBeforeTheLineFeedIsNoCharacterOfTheLine) {
  // With the CR counted, the line would hold the one data character that the count asks for.
  EXPECT_EQ(load_error(":01000000A\r\n"), kNotHex);
  // A CR alone is an ordinary character.
  EXPECT_EQ(load_ok(":01000000A\r:00000001FF\n"), "0000:0a");
}

TEST(LoadHex, TextRulesHoldAcrossRefills) {
  // The CR at byte 499, the last one of the first read, and its LF at byte 500.
  const std::string split_crlf = kLead + record(0x100, 200, 484, "\r\n") + ":00000001FF\r\n";
  ASSERT_EQ(split_crlf.substr(499, 2), "\r\n");
  MemoryImage image(0x10000);
  EXPECT_EQ(outcome(split_crlf, 0x10000, &image), "(loaded)");
  EXPECT_EQ(image.present[0x100 + 199], 1);

  // A 0x1A in the second read ends the text there.
  const std::string text = kLead + record(0x100, 200, 490, "\r\n") + record(0x200, 1, 12, "\r\n") +
                           "\x1A" + "not hex\n";
  ASSERT_GT(text.find('\x1A'), 500u);
  EXPECT_EQ(load_ok(text).substr(0, 32), "0000:11 0100:5a 0101:5a 0102:5a ");
  EXPECT_EQ(load_ok(text).substr(load_ok(text).size() - 7), "0200:5a");
  // ... also in the middle of a line, whose characters before it are the last piece.
  EXPECT_EQ(load_error(kLead + record(0x100, 200, 490, "\r\n") + ":01" + "\x1A" + "0000005A\n"),
            kNotHex);
}

TEST(LoadHex, AsksForNothingPastTheEndRecord) {
  for (const char* text : {":0100000011EE\n:00000001FF\n", ":0100000011EE\r\n:00000001FF\r\n"}) {
    for (const Reading& r : kReadings) {
      MemoryImage image(0x10000);
      FailingAfter source(text, r.max_read);
      const auto failure = load_hex(source, image, r.buffer);
      EXPECT_FALSE(failure) << failure->message;
      EXPECT_EQ(stored(image), "0000:11");
    }
  }
  // Without an end record the reader goes on, and a failed read ends the run.
  MemoryImage image(0x10000);
  FailingAfter source(":0100000011EE\n", kWhole);
  const auto failure = load_hex(source, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Unable to read input file.");
}

TEST(LoadHex, EndlessInputWithoutLineEndsIsRefusedAfterOneRead) {
  EndlessSource zeros('\0');
  MemoryImage image(0x10000);
  const auto failure = load_hex(zeros, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, kNotHex);
  EXPECT_LE(zeros.handed_out, kHexReadBuffer);
}

}  // namespace

namespace {

// What one line loads into an image of 0x200 bytes, worked out field by field with the C
// library's strtol: the result every line must give, however the loader gets there.
std::string reference_outcome(const std::string& line) {
  const auto field = [&](std::size_t column, std::size_t width) {
    const std::string text = column < line.size() ? line.substr(column, width) : "";
    return std::strtol(text.c_str(), nullptr, 16);
  };
  const auto count = static_cast<unsigned>(field(1, 2) & 0xFF);
  const auto address = static_cast<unsigned>(field(3, 4) & 0xFFFF);
  const auto type = static_cast<unsigned>(field(7, 2) & 0xFF);
  const bool complete = line.size() >= 9 + 2 * std::size_t{count};
  if (line.empty() || line[0] != ':') return kNotHex;
  if (type == 0x01 || type == 0x03 || type == 0x05) return "";
  if (type == 0x02 || type == 0x04) return count == 2 && complete ? "" : kNotHex;
  if (address + count > 0x200) return "too big";
  if (!complete) return kNotHex;
  MemoryImage image(0x200);
  for (unsigned k = 0; k < count; ++k) {
    image.data[address + k] = static_cast<std::uint8_t>(field(9 + 2 * k, 2));
    image.present[address + k] = 1;
  }
  return stored(image);
}

TEST(LoadHex, EveryCharacterOfARecordConvertsLikeStrtol) {
  for (unsigned count : {1u, 7u, 8u, 16u, 17u, 32u}) {
    std::string plain = record(0x100, count, 0, "");
    for (unsigned k = 0; k < count; ++k) plain.replace(9 + 2 * k, 2, k % 2 ? "3f" : "C7");
    plain += "00";
    for (std::size_t column = 1; column < plain.size(); ++column) {
      for (const char c : {'g', 'G', ' ', '-', 'x', '/', ':', '@', '`', '\x80', '\xc7', '\0'}) {
        std::string line = plain;
        line[column] = c;
        const std::string want = reference_outcome(line);
        const std::string text = line + "\n";
        MemoryImage image(0x200);
        MemorySource source(text);
        const auto failure = load_hex(source, image);
        const std::string got = failure ? failure->message : stored(image);
        if (want == "too big") EXPECT_NE(got.find("too big"), std::string::npos) << line;
        else EXPECT_EQ(got, want) << line;
      }
    }
  }
}

}  // namespace
