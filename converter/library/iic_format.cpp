#include "iic_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

#include "formatted_text.h"

namespace imgpack {

namespace {

constexpr std::array<PromType, 6> kPromTypes{{
    {0xB0, 7, 0x7F92},
    {0xB2, 7, 0x7F92},
    {0xB4, 9, 0x7F92},
    {0xB6, 9, 0x7F92},
    {0xC0, 8, 0x7F92},
    {0xC2, 8, 0xE600},
}};

// The identification header: first_byte, vendor_id, product_id, device_id (16-bit fields low byte
// first), config0, reserved; each PROM type writes its first header_length bytes.
constexpr std::size_t kLongestHeader = 9;

// A load record: length (high byte first, ten bits), address (high byte first), the data.
constexpr std::size_t kRecordHeader = 4;
constexpr unsigned kMaxRecordLength = 0x3FF;
// The length field's top bit marks the last record. The bootload block is that record with
// length 1, at the type's release address, storing 0 (which releases the CPU from reset).
constexpr std::uint8_t kLastRecordLengthHigh = 0x80;
constexpr unsigned kBootloadLengthField = 0x8001;
constexpr std::uint8_t kReleaseValue = 0x00;

constexpr const char* kUnknownFirstByte = "Unrecognized first byte.  Must be even values B0-BA.";

void put(std::string& out, unsigned byte) { out.push_back(static_cast<char>(byte & 0xFF)); }

// Reads until size bytes are in or the source ends: the count read, nullopt when reading failed.
std::optional<std::size_t> read_up_to(ByteSource& source, std::uint8_t* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const auto n = source.read(reinterpret_cast<char*>(into) + got, size - got);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

std::string offset_place(std::size_t offset) {
  char place[32];
  std::snprintf(place, sizeof place, "offset 0x%04zX", offset);
  return place;
}

// A failure at offset, `detail` saying what is wrong there.
Failure invalid_at(std::size_t offset, std::string detail) {
  return Failure{kInvalidIic, offset_place(offset), std::move(detail)};
}

// The byte that fills an EEPROM past the image, as one read back from a board holds it.
constexpr std::uint8_t kErased = 0xFF;

// The image ends at offset: the source may hold only padding after it, counted into header.
// held are bytes after offset already read. Fails at the first other byte, `detail` saying
// what it follows.
std::optional<Failure> expect_padding(ByteSource& source, std::size_t offset,
                                      std::span<const std::uint8_t> held, IicHeader& header,
                                      const char* detail) {
  header.file_length = offset;
  std::array<std::uint8_t, 4096> block;
  for (;;) {
    const auto other =
        std::find_if(held.begin(), held.end(), [](std::uint8_t byte) { return byte != kErased; });
    if (other != held.end()) {
      return invalid_at(header.file_length + static_cast<std::size_t>(other - held.begin()),
                        detail);
    }
    header.file_length += held.size();
    header.padding += held.size();
    const auto got = read_up_to(source, block.data(), block.size());
    if (!got) return Failure{kCannotReadInput, {}, {}};
    if (*got == 0) return std::nullopt;
    held = {block.data(), *got};
  }
}

// Adds a record of length bytes to the header's list of lengths.
void note_record(IicHeader& header, unsigned length) {
  ++header.records;
  auto& runs = header.record_lengths;
  if (!runs.empty() && runs.back().length == length) {
    ++runs.back().count;
  } else if (runs.size() < kListedLengthRuns) {
    runs.push_back({static_cast<std::uint16_t>(length), 1});
  }
}

}  // namespace

const PromType* find_prom_type(std::uint8_t first_byte) {
  for (const PromType& t : kPromTypes) {
    if (t.first_byte == first_byte) return &t;
  }
  return nullptr;
}

std::optional<Failure> write_iic(std::string& out, const IicSettings& settings,
                                 const MemoryImage& image, RunCounters& counters) {
  const PromType* type = find_prom_type(settings.first_byte);
  if (type == nullptr) return Failure{kUnknownFirstByte, {}, {}};

  const std::array<std::uint8_t, kLongestHeader> header{
      settings.first_byte,
      static_cast<std::uint8_t>(settings.vendor_id),
      static_cast<std::uint8_t>(settings.vendor_id >> 8),
      static_cast<std::uint8_t>(settings.product_id),
      static_cast<std::uint8_t>(settings.product_id >> 8),
      static_cast<std::uint8_t>(settings.device_id),
      static_cast<std::uint8_t>(settings.device_id >> 8),
      settings.config0,
      settings.reserved,
  };
  out.append(header.begin(), header.begin() + type->header_length);

  bool any_record = false;
  for_each_segment(image, [&](std::uint32_t start, std::uint32_t length) {
    put(out, length >> 8);
    put(out, length);
    put(out, start >> 8);
    put(out, start);
    out.append(image.data.begin() + start, image.data.begin() + start + length);
    counters.bytes_written += static_cast<std::int32_t>(4 + length);
    counters.code_bytes += static_cast<std::int32_t>(length);
    any_record = true;
  });

  if (any_record && settings.bootload) {
    put(out, kBootloadLengthField >> 8);
    put(out, kBootloadLengthField);
    put(out, type->release_address >> 8);
    put(out, type->release_address);
    put(out, kReleaseValue);
  }
  return std::nullopt;
}

std::optional<Failure> load_iic(ByteSource& source, MemoryImage& image, IicHeader& header) {
  const Failure read_error{kCannotReadInput, {}, {}};
  std::array<std::uint8_t, kLongestHeader> head{};
  auto got = read_up_to(source, head.data(), 1);
  if (!got) return read_error;
  if (*got == 0) return invalid_at(0, formatted("the file is empty, a header was expected"));
  const PromType* type = find_prom_type(head[0]);
  if (type == nullptr) {
    return invalid_at(0, formatted("0x%02X is not a PROM type (B0, B2, B4, B6, C0, C2)", head[0]));
  }
  got = read_up_to(source, head.data() + 1, type->header_length - 1);
  if (!got) return read_error;
  if (1 + *got < type->header_length) {
    return invalid_at(
        0, formatted("the header of PROM type 0x%02X takes %zu bytes, the file holds %zu", head[0],
                     type->header_length, 1 + *got));
  }
  header = IicHeader{};
  header.first_byte = head[0];
  header.vendor_id = static_cast<std::uint16_t>(head[1] | head[2] << 8);
  header.product_id = static_cast<std::uint16_t>(head[3] | head[4] << 8);
  header.device_id = static_cast<std::uint16_t>(head[5] | head[6] << 8);
  if (type->header_length > 7) header.config0 = head[7];
  if (type->header_length > 8) header.reserved = head[8];

  std::size_t offset = type->header_length;
  header.file_length = offset;
  if (!carries_code(type->first_byte)) {
    return expect_padding(source, offset, {}, header,
                          "a codeless PROM type, yet bytes follow its header");
  }
  for (;;) {
    std::array<std::uint8_t, kRecordHeader + 1> record;
    got = read_up_to(source, record.data(), kRecordHeader);
    if (!got) return read_error;
    if (*got == 0) return std::nullopt;
    // No record begins so: its length field would carry the last-record mark, and more.
    if (record[0] == kErased) {
      return expect_padding(source, offset, {record.data(), *got}, header,
                            "a byte other than 0xFF in the padding after the last record");
    }
    if (*got < kRecordHeader) {
      return invalid_at(
          offset,
          formatted("a record header cut short by the end of the file (%zu of 4 bytes)", *got));
    }
    const unsigned length_field = unsigned{record[0]} << 8 | record[1];
    const unsigned address = unsigned{record[2]} << 8 | record[3];
    if ((record[0] & kLastRecordLengthHigh) != 0) {
      got = read_up_to(source, record.data() + kRecordHeader, 1);
      if (!got) return read_error;
      if (length_field != kBootloadLengthField || address != type->release_address || *got == 0 ||
          record[kRecordHeader] != kReleaseValue) {
        return invalid_at(offset,
                          formatted("a last-record mark on a record that is not the bootload block "
                                    "80 01 %02X %02X 00",
                                    type->release_address >> 8, type->release_address & 0xFF));
      }
      header.bootload = true;
      header.release_address = type->release_address;
      return expect_padding(source, offset + kRecordHeader + 1, {}, header,
                            "bytes follow the bootload block");
    }
    if (length_field == 0 || length_field > kMaxRecordLength) {
      return invalid_at(offset,
                        formatted("a load record of length %u, not 1 to 1023", length_field));
    }
    if (address + length_field > image.size()) {
      Failure failure = image_too_big(address, length_field);
      failure.place = offset_place(offset);
      char detail[96];
      std::snprintf(detail, sizeof detail,
                    "a load record of %u bytes at 0x%04X reaches past the memory size 0x%X",
                    length_field, address, image.size());
      failure.detail = detail;
      return failure;
    }
    got = read_up_to(source, image.data.data() + address, length_field);
    if (!got) return read_error;
    if (*got < length_field) {
      return invalid_at(
          offset, formatted("a load record of %u bytes at 0x%04X cut short by the end of the file "
                            "(%zu of its data bytes are there)",
                            length_field, address, *got));
    }
    std::fill_n(image.present.begin() + address, length_field, 1);
    note_record(header, length_field);
    offset += kRecordHeader + length_field;
    header.file_length = offset;
  }
}

}  // namespace imgpack
