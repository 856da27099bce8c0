/*
 * Checks that IIC files come out byte for byte as expected and load back into the same memory
 * image and header. A test builds an image and settings, passes them through write_iic to get a
 * byte vector, and compares that with literal bytes or feeds it to load_iic through a source that
 * splits the reads. Refused files are judged by the message, place and detail of the Failure, and
 * the last test checks how failure_text joins those parts. An empty optional means success, so
 * ASSERT_FALSE on a load is the passing case.
 */
#include "iic_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "byte_source.h"
#include "test_sources.h"

using namespace imgpack;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two separate runs, so the writer has to make two records: 0x1000 to 0x1002, and the single byte
// at 0x2000. data and present are parallel arrays, and a value counts as part of the image through
// its present flag.
MemoryImage sample_image() {
  MemoryImage image(0x10000);
  const std::pair<std::uint32_t, std::uint8_t> bytes[] = {
      {0x1000, 0x12}, {0x1001, 0x34}, {0x1002, 0x56}, {0x2000, 0x78}};
  for (const auto& [address, value] : bytes) {
    image.data[address] = value;
    image.present[address] = 1;
  }
  return image;
}

// Leaves the ids and config0 at their defaults, which is where the 47 05 31 21 and the 04 of the
// expected headers come from.
IicSettings iic_options(std::uint8_t first_byte) {
  IicSettings o;
  o.bootload = true;
  o.first_byte = first_byte;
  return o;
}

// A refused write does not stop the test here, so the caller goes on to compare whatever bytes
// were produced. The caller owns the counters and reads them after the call.
Bytes write(const IicSettings& o, const MemoryImage& image, RunCounters& counters) {
  std::string out;
  const auto failure = write_iic(out, o, image, counters);
  EXPECT_FALSE(failure);
  return Bytes(out.begin(), out.end());
}

TEST(WriteIic, WholeFilesForEachHeaderForm) {
  // A record is a two-byte length and a two-byte address, both high byte first, then the data: 00
  // 03 10 00 announces three bytes for 0x1000. The ids in the file header go the other way, so
  // 0x0547 is stored as 47 05.
  const Bytes records = {0x00, 0x03, 0x10, 0x00, 0x12, 0x34, 0x56, 0x00, 0x01, 0x20, 0x00, 0x78};
  const struct {
    std::uint8_t first_byte;
    Bytes header;
    // The closing block is shaped like a record of length 1 with the top bit of its length set,
    // hence 80 01. Its address depends on the PROM type: 0x7F92 for B2 and B6, 0xE600 for C2.
    Bytes bootload;
  } cases[] = {
      {0xB2, {0xB2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00}, {0x80, 0x01, 0x7F, 0x92, 0x00}},
      {0xB6, {0xB6, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00, 0x04, 0x00}, {0x80, 0x01, 0x7F, 0x92, 0x00}},
      {0xC2, {0xC2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00, 0x04}, {0x80, 0x01, 0xE6, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    RunCounters counters;
    Bytes expected = c.header;
    expected.insert(expected.end(), records.begin(), records.end());
    expected.insert(expected.end(), c.bootload.begin(), c.bootload.end());
    EXPECT_EQ(write(iic_options(c.first_byte), sample_image(), counters), expected);
    // Record headers and data count, the file header and the bootload block do not: (4 + 3) + (4 +
    // 1) = 12, of which 3 + 1 = 4 are code.
    EXPECT_EQ(counters.bytes_written, 12);
    EXPECT_EQ(counters.code_bytes, 4);
  }
}

// 0xB2 may carry code, but with an empty image it gets no records and no bootload block either,
// although iic_options asks for one.
TEST(WriteIic, CodelessTypesAndEmptyImagesGiveTheHeaderAlone) {
  const struct {
    std::uint8_t first_byte;
    Bytes file;
  } cases[] = {
      {0xB0, {0xB0, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00}},
      {0xB2, {0xB2, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00}},
      {0xB4, {0xB4, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0x99, 0x00}},
      {0xC0, {0xC0, 0x34, 0x12, 0x78, 0x56, 0x00, 0x00, 0x99}},
  };
  for (const auto& c : cases) {
    IicSettings o = iic_options(c.first_byte);
    // Four different id bytes reveal swapped bytes or swapped fields: 0x1234 and 0x5678 must
    // appear as 34 12 78 56. The 0x99 shows up in the headers longer than 7 bytes.
    o.vendor_id = 0x1234;
    o.product_id = 0x5678;
    o.config0 = 0x99;
    RunCounters counters;
    EXPECT_EQ(write(o, MemoryImage(0x10000), counters), c.file);
    EXPECT_EQ(counters.bytes_written, 0);
    EXPECT_EQ(counters.code_bytes, 0);
  }
}

TEST(WriteIic, LongRunsBecomeRecordsOf1023Bytes) {
  MemoryImage image(0x10000);
  std::fill_n(image.data.begin(), 2048, 0x5A);
  std::fill_n(image.present.begin(), 2048, 1);
  RunCounters counters;
  const Bytes file = write(iic_options(0xB2), image, counters);
  // 7 bytes of file header, three record headers of 4 bytes, the data and 5 bytes of bootload
  // block make 2072.
  ASSERT_EQ(file.size(), 7u + 3 * 4 + 2048 + 5);
  EXPECT_EQ(Bytes(file.begin() + 7, file.begin() + 11), (Bytes{0x03, 0xFF, 0x00, 0x00}));
  // The second record header sits at 7 + 4 + 1023 = 1034. Its address 0x03FF is 1023, the first
  // address that the record before it did not cover.
  EXPECT_EQ(Bytes(file.begin() + 11 + 1023, file.begin() + 15 + 1023), (Bytes{0x03, 0xFF, 0x03, 0xFF}));
  // The third header sits at 1034 + 4 + 1023 = 2061 and carries the 2048 - 2046 = 2 bytes left,
  // from address 0x07FE.
  EXPECT_EQ(Bytes(file.begin() + 15 + 2046, file.begin() + 19 + 2046), (Bytes{0x00, 0x02, 0x07, 0xFE}));
  EXPECT_EQ(counters.bytes_written, 2060);
  EXPECT_EQ(counters.code_bytes, 2048);
}

TEST(WriteIic, RefusesUnknownPromTypesWritingNothing) {
  for (int first_byte : {0x00, 0xB1, 0xB8, 0xBA, 0xC4, 0xFF}) {
    std::string out;
    RunCounters counters;
    const auto failure = write_iic(out, iic_options(static_cast<std::uint8_t>(first_byte)),
                                   sample_image(), counters);
    ASSERT_TRUE(failure) << first_byte;
    EXPECT_EQ(failure->message, "Unrecognized first byte.  Must be even values B0-BA.");
    // The refusal has to come before the first byte is appended, so that the caller is not left
    // with a partial header.
    EXPECT_TRUE(out.empty());
  }
}

// Reads file through a source that hands out 3 bytes per read, as a pipe may.
std::optional<Failure> read_back(const std::string& file, MemoryImage& image, IicHeader& header) {
  // A 4-byte record header cannot arrive in one such read, so the loader has to gather its fields
  // across reads.
  MemorySource source(file, 3);
  return load_iic(source, image, header);
}

// Lets a file be spelled as a braced list of byte values. A plain string literal would be cut at
// its first zero byte when turned into a string.
std::string to_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(LoadIic, ReadsBackWhatTheWriterWroteForEveryPromType) {
  for (int first_byte : {0xB0, 0xB2, 0xB4, 0xB6, 0xC0, 0xC2}) {
    SCOPED_TRACE(first_byte);
    IicSettings o = iic_options(static_cast<std::uint8_t>(first_byte));
    o.vendor_id = 0x1234;
    o.product_id = 0xFEDC;
    o.config0 = 0x5A;
    o.device_id = 0x3412;
    o.reserved = 0x0A;
    const bool code = carries_code(o.first_byte);
    // Codeless types are written from an empty image, since the loader refuses bytes after their
    // header.
    const MemoryImage written = code ? sample_image() : MemoryImage(0x10000);
    RunCounters counters;
    const Bytes file = write(o, written, counters);

    MemoryImage image(0x10000);
    IicHeader header;
    header.bootload = !code;  // must be cleared where no bootload block is read
    ASSERT_FALSE(read_back(to_text(file), image, header));
    // Whole arrays are compared, so a bootload block stored as if it were data would show up as an
    // extra present byte at 0x7F92 or 0xE600.
    EXPECT_EQ(image.data, written.data);
    EXPECT_EQ(image.present, written.present);
    EXPECT_EQ(header.first_byte, first_byte);
    EXPECT_EQ(header.vendor_id, 0x1234);
    EXPECT_EQ(header.product_id, 0xFEDC);
    EXPECT_EQ(header.device_id, 0x3412);
    // A 7-byte header has neither optional field, an 8-byte one adds config0, and a 9-byte one
    // adds reserved as well. B0 and B2 therefore expect both empty, C0 and C2 config0 alone, B4
    // and B6 both.
    EXPECT_EQ(header.config0.has_value(), find_prom_type(o.first_byte)->header_length > 7);
    if (header.config0) {
      EXPECT_EQ(*header.config0, 0x5A);
    }
    EXPECT_EQ(header.reserved.has_value(), find_prom_type(o.first_byte)->header_length > 8);
    if (header.reserved) {
      EXPECT_EQ(*header.reserved, 0x0A);
    }
    EXPECT_EQ(header.file_length, file.size());
    EXPECT_EQ(header.padding, 0u);
    EXPECT_EQ(header.bootload, code);
  }
}

TEST(LoadIic, ReadsBackAFull64KiBImageWithAndWithoutTheBootloadBlock) {
  MemoryImage written(0x10000);
  for (std::size_t a = 0; a < written.data.size(); ++a) {
    // a * 7 alone would repeat every 256 addresses; adding the page number makes the pages differ,
    // so data loaded one page off is noticed. At 0xE600 the value is 0xE6, so the zero byte of the
    // bootload block would be seen if it landed in the image.
    written.data[a] = static_cast<std::uint8_t>(a * 7 + (a >> 8));
  }
  std::fill(written.present.begin(), written.present.end(), 1);
  for (bool bootload : {true, false}) {
    IicSettings o = iic_options(0xC2);
    o.bootload = bootload;
    RunCounters counters;
    // A full image takes 65 records: 64 of 1023 bytes, then one of 64 bytes from 0xFFC0 up to the
    // last address.
    const Bytes file = write(o, written, counters);
    MemoryImage image(0x10000);
    IicHeader header;
    ASSERT_FALSE(read_back(to_text(file), image, header));
    EXPECT_EQ(image.data, written.data);
    EXPECT_EQ(image.present, written.present);
    EXPECT_EQ(header.bootload, bootload);
  }
}

TEST(LoadIic, LaterRecordsOverwriteEarlierOnesAndRecordsMayEndAtTheImageEnd) {
  const std::string file = to_text({0xB2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00,  // header
                                    0x00, 0x02, 0x00, 0xFE, 0x11, 0x22,        // 0xFE-0xFF
                                    0x00, 0x01, 0x00, 0xFF, 0x33});
  // With 0x100 bytes of memory both records end exactly at the memory size, which is still
  // accepted.
  MemoryImage image(0x100);
  IicHeader header;
  ASSERT_FALSE(read_back(file, image, header));
  EXPECT_EQ(image.data[0xFE], 0x11);
  EXPECT_EQ(image.data[0xFF], 0x33);
  // Three data bytes were loaded, but 0xFF was written twice and counts once.
  EXPECT_EQ(std::count(image.present.begin(), image.present.end(), 1), 2);
  EXPECT_FALSE(header.bootload);
}

// The place is the offset where the faulty header or record starts, not that of the byte that
// gives it away. After a 7-byte header and a whole 6-byte record, the next item is reported at
// 0x000D.
TEST(LoadIic, RefusesMalformedFilesSayingWhere) {
  const std::string not_iic = "The input file is not a valid IIC file.";
  const std::string b2 = to_text({0xB2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00});
  const std::string c2 = to_text({0xC2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00, 0x04});
  const std::string record = to_text({0x00, 0x02, 0x10, 0x00, 0x12, 0x34});
  // The bootload block that belongs to 0xB2. Behind a 0xC2 header the same bytes are refused,
  // because the block has to match the PROM type in the header.
  const std::string boot = to_text({0x80, 0x01, 0x7F, 0x92, 0x00});
  const struct {
    const char* what;
    std::string file;
    // A record fits when its address plus its length does not exceed this size: 0x1000 + 2 =
    // 0x1002 is past 0x1001, and 0xFFFF + 2 = 0x10001 is past 0x10000.
    std::uint32_t memsize;
    std::string message, place, detail;
  } cases[] = {
      {"empty", "", 0x10000, not_iic, "offset 0x0000", "the file is empty, a header was expected"},
      {"short header", b2.substr(0, 6), 0x10000, not_iic, "offset 0x0000",
       "the header of PROM type 0xB2 takes 7 bytes, the file holds 6"},
      {"short 9-byte header", to_text({0xB6, 1, 2, 3, 4, 5, 6, 7}), 0x10000, not_iic,
       "offset 0x0000", "the header of PROM type 0xB6 takes 9 bytes, the file holds 8"},
      {"unknown type", to_text({0xB8}) + b2.substr(1), 0x10000, not_iic, "offset 0x0000",
       "0xB8 is not a PROM type (B0, B2, B4, B6, C0, C2)"},
      {"codeless with a record", to_text({0xB0}) + b2.substr(1) + record, 0x10000, not_iic,
       "offset 0x0007", "a codeless PROM type, yet bytes follow its header"},
      {"codeless with the bootload block", to_text({0xC0}) + c2.substr(1) + boot, 0x10000, not_iic,
       "offset 0x0008", "a codeless PROM type, yet bytes follow its header"},
      {"record header cut", b2 + record + record.substr(0, 3), 0x10000, not_iic, "offset 0x000D",
       "a record header cut short by the end of the file (3 of 4 bytes)"},
      {"record data cut", b2 + record.substr(0, 5), 0x10000, not_iic, "offset 0x0007",
       "a load record of 2 bytes at 0x1000 cut short by the end of the file (1 of its data bytes "
       "are there)"},
      {"length 0", b2 + to_text({0x00, 0x00, 0x10, 0x00}), 0x10000, not_iic, "offset 0x0007",
       "a load record of length 0, not 1 to 1023"},
      {"length 1024", b2 + to_text({0x04, 0x00, 0x10, 0x00}) + std::string(1024, 'x'), 0x10000,
       not_iic, "offset 0x0007", "a load record of length 1024, not 1 to 1023"},
      {"past memsize", b2 + record, 0x1001,
       " Input image too big for output file size.  Addr = 0x1000, len = 0x2.", "offset 0x0007",
       "a load record of 2 bytes at 0x1000 reaches past the memory size 0x1001"},
      {"past 64 KiB", b2 + to_text({0x00, 0x02, 0xFF, 0xFF, 1, 2}), 0x10000,
       " Input image too big for output file size.  Addr = 0xffff, len = 0x2.", "offset 0x0007",
       "a load record of 2 bytes at 0xFFFF reaches past the memory size 0x10000"},
      {"byte after the bootload block", b2 + record + boot + "x", 0x10000, not_iic, "offset 0x0012",
       "bytes follow the bootload block"},
      {"record after the bootload block", b2 + boot + record, 0x10000, not_iic, "offset 0x000C",
       "bytes follow the bootload block"},
      {"bootload block of another type", c2 + record + boot, 0x10000, not_iic, "offset 0x000E",
       "a last-record mark on a record that is not the bootload block 80 01 E6 00 00"},
      {"bootload block cut", b2 + record + boot.substr(0, 4), 0x10000, not_iic, "offset 0x000D",
       "a last-record mark on a record that is not the bootload block 80 01 7F 92 00"},
      {"bootload block holding reset", b2 + to_text({0x80, 0x01, 0x7F, 0x92, 0x01}), 0x10000,
       not_iic, "offset 0x0007",
       "a last-record mark on a record that is not the bootload block 80 01 7F 92 00"},
      {"last-record mark on a long record", b2 + to_text({0x80, 0x02, 0x7F, 0x92, 0, 0}), 0x10000,
       not_iic, "offset 0x0007",
       "a last-record mark on a record that is not the bootload block 80 01 7F 92 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryImage image(c.memsize);
    IicHeader header;
    const auto failure = read_back(c.file, image, header);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, c.message);
    EXPECT_EQ(failure->place, c.place);
    EXPECT_EQ(failure->detail, c.detail);
  }
}

TEST(LoadIic, AsksForNoMoreThanTheNextRecordNeedsAndReportsReadErrors) {
  // A source that fails after the header and one record: the failure is a read error, and the
  // bytes before it are loaded.
  const std::string file =
      to_text({0xB2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x77});
  FailingAfter source(file, 5);
  MemoryImage image(0x10000);
  IicHeader header;
  const auto failure = load_iic(source, image, header);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Unable to read input file.");
  // A read error is tied to no position in the file, so failure_text adds no offset line for it.
  EXPECT_EQ(failure->place, "");
  EXPECT_EQ(image.data[5], 0x77);

  // An endless source of bytes that are no PROM type is refused at its first byte.
  EndlessSource endless('\xB9');
  EXPECT_EQ(load_iic(endless, image, header)->place, "offset 0x0000");
  // The loader may request one byte at first, because the header length is known once the PROM
  // type is.
  EXPECT_LE(endless.handed_out, 1u);
}

// The file name is put before a place and its detail. The fourth field is a complete line that
// already names its file, so it is printed as it stands.
TEST(FailureText, AddsTheWhereLineWhenTheFailureHasAPlace) {
  EXPECT_EQ(failure_text(Failure{"Unable to open input file.", {}, {}}, "fw.hex"),
            "Error: Unable to open input file.\n");
  EXPECT_EQ(failure_text(Failure{"The input file is not a valid IIC file.", "offset 0x0007",
                                 "bytes follow the bootload block"},
                         "fw.iic"),
            "Error: The input file is not a valid IIC file.\n"
            "fw.iic: offset 0x0007: bytes follow the bootload block\n");
  EXPECT_EQ(failure_text(Failure{"Unable to open input file.", {}, {}, "fw.hex: Permission denied"},
                         "fw.hex"),
            "Error: Unable to open input file.\nfw.hex: Permission denied\n");
}

}  // namespace
