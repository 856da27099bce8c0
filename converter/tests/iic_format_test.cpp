#include "iic_format.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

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

ConversionOptions iic_options(std::uint8_t first_byte) {
  ConversionOptions o;
  o.output_kind = OutputKind::IIC;
  o.bootload = true;
  o.first_byte = first_byte;
  return o;
}

Bytes write(const ConversionOptions& o, const MemoryImage& image, RunCounters& counters) {
  std::string out;
  const auto failure = write_iic(out, o, image, counters);
  EXPECT_FALSE(failure);
  return Bytes(out.begin(), out.end());
}

TEST(WriteIic, WholeFilesForEachHeaderForm) {
  const Bytes records = {0x00, 0x03, 0x10, 0x00, 0x12, 0x34, 0x56, 0x00, 0x01, 0x20, 0x00, 0x78};
  const struct {
    std::uint8_t first_byte;
    Bytes header;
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
    EXPECT_EQ(counters.bytes_written, 12);
    EXPECT_EQ(counters.code_bytes, 4);
  }
}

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
    ConversionOptions o = iic_options(c.first_byte);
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
  ASSERT_EQ(file.size(), 7u + 3 * 4 + 2048 + 5);
  EXPECT_EQ(Bytes(file.begin() + 7, file.begin() + 11), (Bytes{0x03, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(Bytes(file.begin() + 11 + 1023, file.begin() + 15 + 1023), (Bytes{0x03, 0xFF, 0x03, 0xFF}));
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
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
