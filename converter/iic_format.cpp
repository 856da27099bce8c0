#include "iic_format.h"

#include <array>
#include <cstdint>

namespace {

struct PromType {
  std::uint8_t first_byte;
  std::size_t header_length;
  std::uint16_t release_address;  // where the bootload block stores 0 to release reset
};

constexpr std::array<PromType, 6> kPromTypes{{
    {0xB0, 7, 0x7F92},
    {0xB2, 7, 0x7F92},
    {0xB4, 9, 0x7F92},
    {0xB6, 9, 0x7F92},
    {0xC0, 8, 0x7F92},
    {0xC2, 8, 0xE600},
}};

// The identification header: first_byte, vendor_id, product_id, device ID (16-bit fields low byte
// first), config0, a reserved byte; each PROM type writes its first header_length bytes. No option
// sets the device ID or the reserved byte.
constexpr std::uint16_t kDeviceId = 0x0000;
constexpr std::uint8_t kReserved = 0x00;

// Length field 1 with the top bit set: marks the block as the last record.
constexpr std::uint8_t kLastRecordLengthHigh = 0x80;

constexpr const char* kUnknownFirstByte = "Unrecognized first byte.  Must be even values B0-BA.";

void put(std::string& out, unsigned byte) { out.push_back(static_cast<char>(byte & 0xFF)); }

}  // namespace

std::optional<Failure> write_iic(std::string& out, const ConversionOptions& options,
                                 const MemoryImage& image, RunCounters& counters) {
  const PromType* type = nullptr;
  for (const PromType& t : kPromTypes) {
    if (t.first_byte == options.first_byte) type = &t;
  }
  if (type == nullptr) return Failure{kUnknownFirstByte};

  const std::array<std::uint8_t, 9> header{
      options.first_byte,
      static_cast<std::uint8_t>(options.vendor_id),
      static_cast<std::uint8_t>(options.vendor_id >> 8),
      static_cast<std::uint8_t>(options.product_id),
      static_cast<std::uint8_t>(options.product_id >> 8),
      static_cast<std::uint8_t>(kDeviceId),
      static_cast<std::uint8_t>(kDeviceId >> 8),
      options.config0,
      kReserved,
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

  if (any_record && options.bootload) {
    put(out, kLastRecordLengthHigh);
    put(out, 0x01);
    put(out, type->release_address >> 8);
    put(out, type->release_address);
    put(out, 0x00);
  }
  return std::nullopt;
}
