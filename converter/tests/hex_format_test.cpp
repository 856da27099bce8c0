/*
 * Feeds HEX text to load_hex from in-memory, failing and endless sources and compares what it
 * stores or reports with fixed expectations. The helper record builds lines with a right checksum,
 * so that a case can break one thing at a time. The table tests go through outcome, which tells
 * the message or the stored bytes, or through where, which tells the line and the detail; both
 * repeat a text for each entry of kReadings and demand the same answer, so a result may not depend
 * on where a refill falls. The remaining tests call load_hex themselves to look at the place, the
 * summary or the number of bytes requested.
 */
#include "hex_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

#include "hex_text.h"
#include "test_sources.h"

using namespace imgpack;

namespace {

// The one message for malformed text of whatever sort; which rule was broken shows only in the
// failure's place and detail. Data past the image and failed reads have messages of their own.
constexpr const char* kNotHex = "The input file is not a valid hex file.";
// As a limit on the size of a read this is no limit: the source may hand out as much as is asked
// for.
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// Ways of reading the same text: the usual buffer, the smallest one, and sources that hand out a
// few bytes per read (as a pipe may), so that refills fall at many places of every case.
struct Reading {
  std::size_t buffer;
  std::size_t max_read;
};
// The first entry is the reference that outcome and where compare the others with. In the last one
// the buffer is little larger than the longest line allowed, 1024 characters, and reads of 7 bytes
// end at ever different places in a record.
constexpr Reading kReadings[] = {{kHexReadBuffer, kWhole}, {0, kWhole}, {0, 1}, {1100, 7}};

// A record with its checksum, in upper case and without a line end.
std::string record(unsigned address, unsigned type, const std::vector<std::uint8_t>& data) {
  // The casts keep the low byte only. 256 data bytes therefore give a count field of 00, which the
  // test of overlong records relies on, and an address must fit 16 bits to come out whole.
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                     static_cast<std::uint8_t>(address >> 8),
                                     static_cast<std::uint8_t>(address),
                                     static_cast<std::uint8_t>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The checksum is the two's complement of the sum of the bytes before it, so that the whole
  // record adds up to 0 modulo 256. For 04 00 10 00 01 02 03 04 the sum is 0x1E and the checksum
  // E2. It has to be summed before the checksum itself is appended.
  unsigned sum = 0;
  for (auto b : bytes) sum += b;
  bytes.push_back(static_cast<std::uint8_t>(-sum));
  std::string line = ":";
  char pair[3];
  for (auto b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line;
}

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t value) {
  return std::vector<std::uint8_t>(n, value);
}

// The bytes stored as "address:value" pairs, in address order.
std::string stored(const MemoryImage& image) {
  // Presence decides what is listed, not the value: a record may well store 0xAA, the byte that an
  // untouched image holds.
  std::string s;
  char item[16];
  for (std::uint32_t a = 0; a < image.size(); ++a) {
    if (!image.present[a]) continue;
    std::snprintf(item, sizeof item, "%s%04x:%02x", s.empty() ? "" : " ", a, image.data[a]);
    s += item;
  }
  return s;
}

// The failure's message, or the stored bytes; the same for every way of reading.
std::string outcome(std::string_view text, std::uint32_t memsize = 0x10000) {
  // Each reading gets a new image, as bytes left by the one before would hide a record that was
  // not stored.
  std::string first;
  for (const Reading& r : kReadings) {
    MemoryImage image(memsize);
    MemorySource source(text, r.max_read);
    const auto failure = load_hex(source, image, r.buffer);
    // The prefix keeps a load that stored nothing, "loaded " with its blank, apart from any
    // failure message.
    const std::string got = failure ? failure->message : "loaded " + stored(image);
    // The first pass is recognised by its address in the array, so the loop variable must stay a
    // reference; with a copy the test would never hold and first would stay empty.
    if (&r == kReadings) first = got;
    else EXPECT_EQ(got, first) << "buffer " << r.buffer << ", reads of at most " << r.max_read;
  }
  return first;
}

// No line end here: the cases add LF, CR LF, a lone CR or none. The checksum is FF because the
// only byte that is not zero is the type, 01.
const std::string kEnd = ":00000001FF";

TEST(LoadHex, LinesByTheReadingRules) {
  // The comparison with a line written out by hand ties the record helper to the format; otherwise
  // an error shared by helper and reader could go unnoticed.
  const std::string data = record(0x10, 0, {0x01, 0x02, 0x03, 0x04});  // :0400100001020304E2
  ASSERT_EQ(data, ":0400100001020304E2");
  const std::string loaded = "loaded 0010:01 0011:02 0012:03 0013:04";
  // Some cases put data or garbage behind an end record and want "loaded " with nothing after it:
  // the end record was accepted and the rest was not stored. An end record may carry an address,
  // as 1234 here, whereas types 02 to 05 are refused unless theirs is 0000.
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"LF", data + "\n" + kEnd + "\n", loaded},
      {"CR LF", data + "\r\n" + kEnd + "\r\n", loaded},
      {"lone CR", data + "\r" + kEnd + "\r", loaded},
      {"lone CR, two records", data + "\r" + record(0x20, 0, {0xAB}) + "\r", loaded + " 0020:ab"},
      {"no line end at the end", data, loaded},
      {"byte-order mark", "\xEF\xBB\xBF" + data + "\r\n", loaded},
      {"byte-order mark after the start", data + "\n\xEF\xBB\xBF" + kEnd + "\n", kNotHex},
      {"blank lines", "\n \t\n" + data + "\n\r\n\t\n" + kEnd + "\n", loaded},
      {"blanks after the checksum", data + " \t \n", loaded},
      {"blank before the colon", " " + data + "\n", kNotHex},
      {"lower case", ":0400100001020304e2\n", loaded},
      {"0x1A before the end record", data + "\n\x1A" + "garbage\n", kNotHex},
      {"0x1A alone", "\x1A", kNotHex},
      {"0x1A after the end record", data + "\n" + kEnd + "\r\n\x1A", loaded},
      {"0x1A right after the end record's checksum", data + "\n" + kEnd + "\x1A" + "garbage",
       loaded},
      {"0x1A right after a data record's checksum", data + "\x1A\n" + kEnd, kNotHex},
      {"nothing after the end record is read", kEnd + "\ngarbage\n", "loaded "},
      {"end record with data", record(0, 1, {0xAA, 0xBB}) + "\n" + data + "\n", kNotHex},
      {"end record with an address", record(0x1234, 1, {}) + "\n" + data + "\n", "loaded "},
      {"empty file", "", "loaded "},
      {"no colon", "0400100001020304E2\n", kNotHex},
      {"damaged data digit", ":0400100001G20304E2\n", kNotHex},
      {"damaged address digit", ":04001X0001020304E2\n", kNotHex},
      {"sign in a field", ":04001000-1020304E2\n", kNotHex},
      {"blank inside", ":04001000 01020304E2\n", kNotHex},
      {"bad checksum", ":0400100001020304E3\n", kNotHex},
      {"checksum missing", ":0400100001020304\n", kNotHex},
      {"one digit too many", ":0400100001020304E20\n", kNotHex},
      // Read a byte at a time, the cut line lies where the whole one lay, its last digit behind.
      {"last line one digit short", data + "\n" + data.substr(0, data.size() - 1), kNotHex},
      {"garbage after the checksum", data + " x\n", kNotHex},
      {"joined line", ":1000000001020304050607" + record(0x10, 0, bytes_of(16, 7)) + "\n", kNotHex},
      {"two records on one line", data + record(0x20, 0, {0xAB}) + "\n", kNotHex},
      {"colon only", ":\n", kNotHex},
      {"type 06", record(0, 6, {}) + "\n", kNotHex},
      {"type 03 with count 2", record(0, 3, {0, 0}) + "\n", kNotHex},
      {"type 05 with count 2", record(0, 5, {0, 0}) + "\n", kNotHex},
      {"type 02 with count 4", record(0, 2, {0, 0, 0, 0}) + "\n", kNotHex},
      {"type 04 with count 1", record(0, 4, {1}) + "\n", kNotHex},
      {"type 02 with an address", record(0x10, 2, {0, 0}) + "\n", kNotHex},
      {"type 04 with an address", record(0x0001, 4, {0, 0}) + "\n", kNotHex},
      {"type 03 with an address", record(0x8000, 3, {0, 0, 0, 0}) + "\n", kNotHex},
      {"type 05 with an address", record(0x0100, 5, {0, 0, 0, 0}) + "\n", kNotHex},
      {"type 03 and 05 skipped",
       record(0, 3, {0, 0, 0x12, 0x34}) + "\n" + record(0, 5, {0, 0, 0x12, 0x34}) + "\n",
       "loaded "},
      {"later record wins", record(0, 0, {1, 2}) + "\n" + record(1, 0, {9}) + "\n",
       "loaded 0000:01 0001:09"},
      {"a bad record after good ones", data + "\n" + ":0100000011EF\n", kNotHex},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.want) << c.name;
}

TEST(LoadHex, AnyDamagedCharacterOfARecordIsRefused) {
  // Alone, and after a line and followed by a line end and the end record, with either line end.
  for (const auto& data : {std::vector<std::uint8_t>{0x5A}, bytes_of(16, 0xC7), bytes_of(255, 3)}) {
    const std::string plain = record(0x100, 0, data);
    // The undamaged record must load, or the refusals below would prove nothing about the damage.
    ASSERT_NE(outcome(plain + "\n").find("loaded"), std::string::npos);
    const std::string before = record(0, 0, {1}) + "\r\n";
    for (const char* after : {"\n", "\n:00000001FF\n", "\r\n:00000001FF\r\n"}) {
      const bool alone = after[1] == '\0';
      for (std::size_t column = 0; column < plain.size(); ++column) {
        // Another digit in any field breaks the checksum; anything else breaks the digits.
        for (const char c : {'0', '8', 'f', 'g', 'G', ' ', '-', 'x', ':', '\0', '\x80'}) {
          // Leaves out replacements that change nothing: the same digit, also in lower case, and
          // the colon in its own column. The cast is needed because toupper takes no negative
          // value, and '\x80' is negative where char is signed.
          if (std::toupper(static_cast<unsigned char>(c)) == plain[column]) continue;
          std::string line = plain;
          // One digit for another moves a byte by 1 to 15, or by 16 to 240 in the high place.
          // Neither is a multiple of 256, so the old checksum cannot match by chance.
          line[column] = c;
          MemoryImage image(0x10000);
          const std::string text = (alone ? "" : before) + line + after;
          MemorySource source(text);
          const auto failure = load_hex(source, image);
          ASSERT_TRUE(failure) << line;
          EXPECT_EQ(failure->message, kNotHex) << line;
          EXPECT_EQ(failure->place, alone ? "1" : "2") << line;
        }
      }
    }
  }
}

TEST(LoadHex, TheCommonLineTakesEveryByteAtEveryPlaceAsTheRulesSay) {
  // The 16-byte data line that most files are made of: every byte value in every character and
  // in the line end. A digit of the other case is the same digit; blanks before the line
  // end are dropped; a second LF makes a blank line. Everything else breaks the record. (FF:
  // a "g" for its high F would be 0x10F, as large a byte as can be made, if let through.)
  const std::vector<std::uint8_t> data = {0xFF, 0x00, 0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56,
                                          0x78, 0x9F, 0xFA, 0x0E, 0xD0, 0x1C, 0xB2, 0x3F};
  const std::string plain = record(0xBEE0, 0, data);
  const std::string before = record(0, 0, {1}) + "\r\n";
  const std::string after = "\r\n:00000001FF\r\n";
  // The unchanged text gives the expected bytes, including the one from the line in front, so a
  // harmless change must leave both records intact.
  std::string want;
  {
    MemoryImage image(0x10000);
    const std::string text = before + plain + after;
    MemorySource source(text);
    ASSERT_FALSE(load_hex(source, image));
    want = stored(image);
  }
  // The line has 43 characters: the colon and 21 bytes of two digits. The bound is inclusive so
  // that column 43, the CR right after the record, is replaced as well.
  for (std::size_t column = 0; column <= plain.size(); ++column) {
    for (int c = 0; c < 256; ++c) {
      std::string text = before + plain + after;
      char& changed = text[before.size() + column];
      // The old character must be saved before the assignment, since changed refers into the text
      // itself.
      const char was = changed;
      changed = static_cast<char>(c);
      // Within the record only the same digit in either case passes, and for the colon only a
      // colon. In place of the CR, a blank or tab counts as trailing and the LF still ends the
      // line, while an LF gives one more, empty line.
      const bool same = column < plain.size()
                            ? std::toupper(c) == std::toupper(static_cast<unsigned char>(was))
                            : c == '\r' || c == '\n' || c == ' ' || c == '\t';
      const std::string where = "byte " + std::to_string(c) + " at " + std::to_string(column);
      MemoryImage image(0x10000);
      MemorySource source(text);
      const auto failure = load_hex(source, image);
      if (same) {
        // The streamed detail is evaluated only when the assertion fails, so failure is not
        // dereferenced while it is empty.
        ASSERT_FALSE(failure) << where << ": " << failure->detail;
        EXPECT_EQ(stored(image), want) << where;
      } else {
        ASSERT_TRUE(failure) << where;
        EXPECT_EQ(failure->message, kNotHex) << where;
        // A line end in place of the colon leaves a blank line before the broken one.
        const bool blank = column == 0 && (c == '\r' || c == '\n');
        EXPECT_EQ(failure->place, blank ? "3" : "2") << where;
      }
    }
  }
}

TEST(LoadHex, SixteenByteRecordsWithEveryLineEndAndAtTheImageEnd) {
  // Each byte its own value: 0xE0 to 0xFF, stored at the addresses of the same numbers.
  std::vector<std::uint8_t> low(16), high(16);
  std::string both;
  for (unsigned k = 0; k < 16; ++k) {
    low[k] = static_cast<std::uint8_t>(0xE0 + k);
    high[k] = static_cast<std::uint8_t>(0xF0 + k);
  }
  // The expected list runs in address order, although the text below has the upper record first.
  // Value and address are the same number, so a byte stored in the wrong place shows.
  for (unsigned address = 0xE0; address < 0x100; ++address) {
    char item[16];
    std::snprintf(item, sizeof item, "%s%04x:%02x", both.empty() ? "" : " ", address, address);
    both += item;
  }
  // 0xF0 plus 16 bytes is 0x100, exactly the image size used below, so this record just fits.
  // Starting at 0xF1 it would end at 0x101, one byte too far.
  const std::string a = record(0xF0, 0, high);
  const std::string b = record(0xE0, 0, low);
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end);
    // The first record ends at memsize; a lone CR ends a line as well.
    EXPECT_EQ(outcome(a + end + b + end + kEnd + end, 0x100), "loaded " + both);
    // One address further is too big, whichever line it is on.
    EXPECT_EQ(outcome(b + end + record(0xF1, 0, high) + end + kEnd + end, 0x100),
              " Input image too big for output file size.  Addr = 0xf1, len = 0x10.");
    // A type other than 00 with 16 bytes, and a checksum that is one off, are refused.
    EXPECT_EQ(outcome(b + end + record(0xF0, 3, high) + end + kEnd + end, 0x100), kNotHex);
    std::string off = a;
    // Index 42 is the last of the 43 characters, the low digit of the checksum. Here 88 turns into
    // 80: still a valid digit, so only the comparison of the checksum can refuse the line.
    off[42] = off[42] == '0' ? '1' : '0';
    EXPECT_EQ(outcome(b + end + off + end + kEnd + end, 0x100), kNotHex);
  }
}

TEST(LoadHex, RecordsOfUpTo255DataBytesAndLinesOfUpTo1024Characters) {
  // These counts give lines of 497, 499 and 521 characters, line end not included: a colon and two
  // digits for each data byte and for the five other bytes.
  for (const std::size_t count : {243u, 244u, 255u}) {
    const std::string line = record(0x100, 0, bytes_of(count, 0x5A));
    MemoryImage image(0x10000);
    const std::string text = line + "\r\n" + kEnd + "\r\n";
    MemorySource source(text);
    ASSERT_FALSE(load_hex(source, image)) << count;
    EXPECT_EQ(std::count(image.present.begin(), image.present.end(), 1), count);
    // The last data byte is looked at by itself, because a right number of present bytes does not
    // tell that they lie at the right addresses.
    EXPECT_EQ(image.present[0x100 + count - 1], 1);
    EXPECT_EQ(image.data[0x100 + count - 1], 0x5A);
  }
  // Blanks after the checksum count towards the line's length.
  const std::string longest = record(0, 0, bytes_of(255, 1));
  // 521 is the colon and 260 bytes of two digits: count, two address bytes, type, 255 data bytes
  // and checksum.
  ASSERT_EQ(longest.size(), 521u);
  // 503 blanks bring the line to exactly 1024 characters, the most that is accepted. The tab added
  // further down makes it 1025, and a line of 1025 blanks is refused too, although a shorter one
  // would be skipped as blank.
  const std::string blanks(kMaxTextLine - longest.size(), ' ');
  // The first 14 characters reach as far as the first stored byte, enough to tell a load from a
  // refusal without spelling out 255 bytes.
  EXPECT_EQ(outcome(longest + blanks + "\n" + kEnd).substr(0, 14), "loaded 0000:01");
  EXPECT_EQ(outcome(longest + blanks + "\t\n" + kEnd), kNotHex);
  EXPECT_EQ(outcome(std::string(1025, ' ') + "\n"), kNotHex);
  // 256 data bytes (the count field holds their number modulo 256) are one byte too many.
  const std::string too_long = record(0, 0, bytes_of(256, 1));
  ASSERT_EQ(too_long.size(), 523u);
  EXPECT_EQ(outcome(too_long + "\n" + kEnd), kNotHex);
}

TEST(LoadHex, TooBigAfterTheWholeRecordIsChecked) {
  // A record fits if base, address and length together do not exceed memsize: 0xFC + 4 is 0x100
  // and loads, 0xFD + 4 is not. A type 04 base counts times 0x10000 and a type 02 base times 16,
  // so 0x0100 with address 0x10 gives 0x1010. The highest case ends at 2 to the power 32, which a
  // 32-bit sum would wrap to 0 and take as fitting. A record without data is never too big, and a
  // bad checksum is reported before the size.
  const struct {
    const char* name;
    std::string text;
    std::uint32_t memsize;
    std::string want;
  } cases[] = {
      {"record past memsize", record(0xFD, 0, {1, 2, 3, 4}), 0x100,
       " Input image too big for output file size.  Addr = 0xfd, len = 0x4."},
      {"record ending at memsize", record(0xFC, 0, {1, 2, 3, 4}), 0x100,
       "loaded 00fc:01 00fd:02 00fe:03 00ff:04"},
      {"count 0 past memsize", record(0x200, 0, {}), 0x100, "loaded "},
      {"count 0 past memsize after a base", record(0, 4, {0, 9}) + "\n" + record(0, 0, {}), 0x100,
       "loaded "},
      {"empty record in an empty image", record(0, 0, {}), 0, "loaded "},
      {"any data with memsize 0", record(0, 0, {0xAA}), 0,
       " Input image too big for output file size.  Addr = 0x0, len = 0x1."},
      {"bad checksum past memsize", ":0400FD0001020304F0", 0x100, kNotHex},
      {"extended linear base counts", record(0, 4, {0, 1}) + "\n" + record(0x10, 0, {0xAA}),
       0x10000, " Input image too big for output file size.  Addr = 0x10010, len = 0x1."},
      {"extended segment base counts", record(0, 2, {0x10, 0}) + "\n" + record(0x10, 0, {0xAA}),
       0x10000, " Input image too big for output file size.  Addr = 0x10010, len = 0x1."},
      {"segment base inside", record(0, 2, {0x01, 0}) + "\n" + record(0x10, 0, {0x55}), 0x10000,
       "loaded 1010:55"},
      {"linear base 0", record(0, 4, {0, 0}) + "\n" + record(0x10, 0, {0x55}), 0x10000,
       "loaded 0010:55"},
      {"the highest base and address",
       record(0, 4, {0xFF, 0xFF}) + "\n" + record(0xFFF0, 0, bytes_of(16, 0xAA)), 0x10000,
       " Input image too big for output file size.  Addr = 0xfffffff0, len = 0x10."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text, c.memsize), c.want) << c.name;
}

TEST(LoadHex, AsksForNothingPastTheEndRecord) {
  for (const char* text : {":0100000011EE\n:00000001FF\n", ":0100000011EE\r\n:00000001FF\r\n",
                           ":0100000011EE\r:00000001FF\r"}) {
    for (const Reading& r : kReadings) {
      MemoryImage image(0x10000);
      // The source fails once its text is used up, so a load without failure shows that no further
      // read was tried. That includes the lone CR as the last character, where the reader must not
      // ask whether an LF follows.
      FailingAfter source(text, r.max_read);
      const auto failure = load_hex(source, image, r.buffer);
      EXPECT_FALSE(failure) << failure->message;
      EXPECT_EQ(stored(image), "0000:11");
    }
  }
  // Without an end record the reader goes on, and a failed read ends the run.
  MemoryImage image(0x10000);
  // The data record is good, but without an end record only another read can tell whether more
  // follows. Its failure must come out as such and not pass for the end of the file.
  FailingAfter source(":0100000011EE\n", kWhole);
  const auto failure = load_hex(source, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Unable to read input file.");
}

TEST(LoadHex, ReadsAWholeBufferAtATime) {
  // Blank lines without end: each read fills the buffer, until the source fails after 1 MiB.
  EndlessSource blank_lines('\n');
  MemoryImage image(0x10000);
  const auto failure = load_hex(blank_lines, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Unable to read input file.");
  // Holds only if the reads were full ones; shorter reads would need more of them for the same
  // number of bytes.
  EXPECT_EQ(blank_lines.reads, blank_lines.handed_out / kHexReadBuffer);
}

TEST(LoadHex, EndlessInputWithoutLineEndsIsRefusedAfterOneRead) {
  // NUL is no line end, so a reader that first looked for the end of the line would keep on
  // reading. The bound below allows one buffer at most.
  EndlessSource zeros('\0');
  MemoryImage image(0x10000);
  const auto failure = load_hex(zeros, image);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, kNotHex);
  EXPECT_LE(zeros.handed_out, kHexReadBuffer);
}

// "place: detail" of the failure of text, or "loaded"; the same for every way of reading.
std::string where(std::string_view text, std::uint32_t memsize = 0x10000) {
  // Works like outcome, but compares line number and detail, which are easier to get wrong than
  // the message when a refill splits a line or a CR LF pair.
  std::string first;
  for (const Reading& r : kReadings) {
    MemoryImage image(memsize);
    MemorySource source(text, r.max_read);
    const auto failure = load_hex(source, image, r.buffer);
    const std::string got = failure ? failure->place + ": " + failure->detail : "loaded";
    if (&r == kReadings) first = got;
    else EXPECT_EQ(got, first) << "buffer " << r.buffer << ", reads of at most " << r.max_read;
  }
  return first;
}

TEST(LoadHex, FailuresNameTheLineAndWhatIsWrong) {
  const std::string data = record(0x10, 0, {0x01, 0x02, 0x03, 0x04});  // :0400100001020304E2
  const std::string two = data + "\r\n\n";  // lines 1 and 2: the fault is on line 3
  // Columns start at 1 with the colon, so the G after ten digits is at column 12. A count calls
  // for two digits for each data byte and ten for the rest: count 05 needs 20, while the line with
  // four data bytes holds 18. Where a line breaks several rules, want also fixes which is told: a
  // 19-digit line is called odd, with no word about its checksum.
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"no colon", two + "0400100001020304E2\n",
       "3: '0' at column 1, where a record begins with ':'"},
      {"blank before the colon", two + " " + data,
       "3: a blank at column 1, where a record begins with ':'"},
      {"damaged digit", two + ":0400100001G20304E2\n", "3: 'G' at column 12 is not a hex digit"},
      {"tab inside", two + ":04001000\t01020304E2\n", "3: a tab at column 10 is not a hex digit"},
      {"byte 0x80", two + ":04\x80", "3: byte 0x80 at column 4 is not a hex digit"},
      {"byte-order mark on line 3", two + "\xEF\xBB\xBF" + data,
       "3: byte 0xEF at column 1, where a record begins with ':'"},
      {"a byte-order mark does not count as a column", "\xEF\xBB\xBF:04G0",
       "1: 'G' at column 4 is not a hex digit"},
      {"garbage after the checksum", two + data + " x\n",
       "3: a blank at column 20 is not a hex digit"},
      {"0x1A before the end record", two + "\x1A",
       "3: 0x1A (end of text) at column 1, before the end record"},
      {"0x1A after a checksum", two + data + "\x1A\r\n" + kEnd,
       "3: 0x1A (end of text) at column 20, before the end record"},
      {"colon only", ":", "1: 0 hex digits, fewer than a record's 10"},
      {"odd digits", two + ":0400100001020304E20", "3: an odd number of hex digits (19)"},
      {"too few digits", two + ":00000001", "3: 8 hex digits, fewer than a record's 10"},
      {"too many digits", ":" + std::string(522, '0'),
       "1: 522 hex digits, more than a record's 520"},
      {"count too high", two + ":0500100001020304E1",
       "3: count 05 calls for 20 hex digits, the line holds 18"},
      {"checksum missing", two + ":0400100001020304",
       "3: count 04 calls for 18 hex digits, the line holds 16"},
      {"bad checksum", two + ":0400100001020304E3", "3: checksum mismatch: found E3, needed E2"},
      {"bad checksum 00", ":0100000011EF", "1: checksum mismatch: found EF, needed EE"},
      {"type 06", record(0, 6, {}), "1: record type 06, not one of 00 to 05"},
      {"type FF", record(0, 0xFF, {1}), "1: record type FF, not one of 00 to 05"},
      {"end record with data", record(0, 1, {0xAA}), "1: a type 01 record takes count 00, not 01"},
      {"type 02 with count 4", record(0, 2, {0, 0, 0, 0}),
       "1: a type 02 record takes count 02, not 04"},
      {"type 03 with count 2", record(0, 3, {0, 0}), "1: a type 03 record takes count 04, not 02"},
      {"type 04 with count 1", record(0, 4, {0}), "1: a type 04 record takes count 02, not 01"},
      {"type 05 with count 0", record(0, 5, {}), "1: a type 05 record takes count 04, not 00"},
      {"type 02 with an address", record(0x10, 2, {0, 0}),
       "1: a type 02 record takes address 0000, not 0010"},
      {"type 03 with an address", record(0x8000, 3, {0, 0, 0, 0}),
       "1: a type 03 record takes address 0000, not 8000"},
      {"type 04 with an address", record(0xFFFF, 4, {0, 0}),
       "1: a type 04 record takes address 0000, not FFFF"},
      {"type 05 with an address", record(1, 5, {0, 0, 0, 0}),
       "1: a type 05 record takes address 0000, not 0001"},
      {"line too long", two + std::string(1025, ' '), "3: the line is longer than 1024 characters"},
      {"blank lines count", "\n\r\n\r \t\n" + data + "\nx",
       "6: 'x' at column 1, where a record begins with ':'"},
      {"lines after LF", data + "\n" + data + "\n" + data + "\nx",
       "4: 'x' at column 1, where a record begins with ':'"},
      {"lines after CR LF", data + "\r\n" + data + "\r\n" + data + "\r\nx",
       "4: 'x' at column 1, where a record begins with ':'"},
      {"lines after a lone CR", data + "\r" + data + "\r" + data + "\rx",
       "4: 'x' at column 1, where a record begins with ':'"},
      {"lines after CR LF and a bad one",
       data + "\r\n" + data + "\r\n" + data + "\r\n:0400100001020304E3\r\n",
       "4: checksum mismatch: found E3, needed E2"},
      {"too big", two + record(0xFD, 0, {1, 2, 3, 4}),
       "3: a data record of 4 bytes at 0x00FD reaches past the memory size 0x100"},
      {"too big after a base", record(0, 4, {0, 1}) + "\n" + record(0x10, 0, {0xAA}),
       "2: a data record of 1 bytes at 0x10010 reaches past the memory size 0x100"},
  };
  // The small image is what makes the last two cases too big; the records at 0x10 in the other
  // cases fit into it.
  for (const auto& c : cases) EXPECT_EQ(where(c.text, 0x100), c.want) << c.name;
}

TEST(LoadHex, TheSummaryTellsTypesTheEndRecordAndStartAddresses) {
  const struct {
    const char* name;
    std::string text;
    // One bit for each record type seen, bit n for type n: an end record alone gives 0x02, a type
    // 05 record 0x20, and the six types together 0x3F.
    unsigned types;
    bool end;
    // Empty means that no such record came, which differs from a start address of 0. The four data
    // bytes are taken high byte first: 12 34 56 78 becomes 0x12345678.
    std::optional<std::uint32_t> segment_start, linear_start;
  } cases[] = {
      {"empty", "", 0, false, {}, {}},
      {"end record alone", kEnd, 0x02, true, {}, {}},
      {"data without an end record", record(0, 0, {1}), 0x01, false, {}, {}},
      {"every type",
       record(0, 2, {0, 0}) + "\n" + record(0, 4, {0, 0}) + "\n" +
           record(0, 3, {0x12, 0x34, 0x56, 0x78}) + "\n" + record(0, 5, {0x00, 0x01, 0x02, 0x03}) +
           "\n" + record(0, 0, {1}) + "\n" + kEnd,
       0x3F, true, 0x12345678, 0x00010203},
      {"the last start address counts",
       record(0, 5, {0, 0, 0, 1}) + "\n" + record(0, 5, {0, 0, 0, 2}),
       0x20,
       false,
       {},
       2},
  };
  for (const auto& c : cases) {
    MemoryImage image(0x100);
    HexSummary summary;
    // Set to the opposite of what is wanted, so the check fails if the reader leaves the field as
    // it found it, with or without an end record in the text.
    summary.end_record = !c.end;  // reset by the reader
    MemorySource source(c.text);
    ASSERT_FALSE(load_hex(source, image, summary)) << c.name;
    EXPECT_EQ(summary.types_seen, c.types) << c.name;
    EXPECT_EQ(summary.end_record, c.end) << c.name;
    EXPECT_EQ(summary.segment_start, c.segment_start) << c.name;
    EXPECT_EQ(summary.linear_start, c.linear_start) << c.name;
  }
}

}  // namespace
