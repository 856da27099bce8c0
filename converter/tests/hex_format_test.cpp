#include "hex_format.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kNotHex = "The input file is not a valid hex file.";

std::string load_error(std::string_view text, std::uint32_t memsize = 0x10000) {
  MemoryImage image(memsize);
  const auto failure = load_hex(text, image);
  return failure ? failure->message : "(loaded)";
}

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

std::string load_ok(std::string_view text, std::uint32_t memsize = 0x10000) {
  MemoryImage image(memsize);
  const auto failure = load_hex(text, image);
  EXPECT_FALSE(failure) << failure->message;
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
  MemoryImage image(0x100);
  ASSERT_FALSE(load_hex(":0400FC0001020304F1\n", image));
  EXPECT_EQ(stored(image), "00fc:01 00fd:02 00fe:03 00ff:04");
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
  ASSERT_FALSE(load_hex(longest, image));
  EXPECT_EQ(image.present[242], 1);
  EXPECT_EQ(image.data[242], 0x11);
  EXPECT_EQ(image.present[243], 0);
}

}  // namespace
