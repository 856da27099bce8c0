#include "hex_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hex_text.h"

namespace {

constexpr const char* kNotHex = "The input file is not a valid hex file.";

// Count, address (2), type and checksum: the bytes of a record besides its data.
constexpr std::size_t kFrameBytes = 5;
constexpr std::size_t kMaxRecordBytes = 255 + kFrameBytes;

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kSegmentBase = 0x02,
  kSegmentStart = 0x03,
  kLinearBase = 0x04,
  kLinearStart = 0x05,
};

struct Record {
  unsigned count;
  unsigned address;
  unsigned type;
  const std::uint8_t* data;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_trailing_blanks(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && is_blank(line[n - 1])) --n;
  return line.substr(0, n);
}

// Reads a record from a line without trailing blanks into bytes (which must hold kMaxRecordBytes).
// False when it breaks a rule of the format: its characters, its length, its
// checksum, or a count that its type does not take.
bool parse_record(std::string_view line, std::uint8_t* bytes, Record& record) {
  const std::size_t total = line.size() / 2;
  if (line.size() % 2 == 0 || total < kFrameBytes || total > kMaxRecordBytes || line[0] != ':') {
    return false;
  }
  std::uint8_t sum;
  if (!decode_hex_pairs(line.data() + 1, total, bytes, sum)) return false;
  if (total != kFrameBytes + bytes[0] || sum != 0) return false;

  record = {bytes[0], unsigned{bytes[1]} << 8 | bytes[2], bytes[3], bytes + 4};
  switch (record.type) {
    case kData:
    case kEndOfFile: return true;
    case kSegmentBase:
    case kLinearBase: return record.count == 2;
    case kSegmentStart:
    case kLinearStart: return record.count == 4;
    default: return false;
  }
}

// Copies n bytes, at most 255. GCC expands a copy whose size it knows to be that small into string
// instructions, which start too slowly for the one short copy per record of a large file.
void copy_record_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n < 16) {
    std::memcpy(to, from, n);
    return;
  }
  for (std::size_t at = 0; at < n; at += 16) {
    const std::size_t k = std::min(at, n - 16);  // the last block may overlap the one before
    std::memcpy(to + k, from + k, 16);
  }
}

constexpr auto kPresent = [] {
  std::array<std::uint8_t, 255> ones{};
  ones.fill(1);
  return ones;
}();

Failure too_big(std::uint64_t address, unsigned count) {
  char message[128];
  std::snprintf(message, sizeof message,
                " Input image too big for output file size.  Addr = 0x%llx, len = 0x%x.",
                static_cast<unsigned long long>(address), count);
  return Failure{message, {}, {}};
}

}  // namespace

std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image, std::size_t buffer_size) {
  TextLineReader reader(source, buffer_size);
  std::uint8_t bytes[kMaxRecordBytes];
  std::uint64_t base = 0;
  std::string_view line;
  for (;;) {
    switch (reader.next(line)) {
      case TextLineReader::Result::kLine: break;
      case TextLineReader::Result::kEnd: return std::nullopt;
      case TextLineReader::Result::kTooLong: return Failure{kNotHex, {}, {}};
      case TextLineReader::Result::kReadError: return Failure{kCannotReadInput, {}, {}};
    }
    line = without_trailing_blanks(line);
    if (line.empty()) continue;
    Record record;
    if (!parse_record(line, bytes, record)) return Failure{kNotHex, {}, {}};

    switch (record.type) {
      case kEndOfFile: return std::nullopt;
      case kSegmentStart:
      case kLinearStart: continue;
      case kSegmentBase:
      case kLinearBase: {
        const std::uint64_t value = std::uint64_t{record.data[0]} << 8 | record.data[1];
        base = record.type == kSegmentBase ? value << 4 : value << 16;
        continue;
      }
    }
    const std::uint64_t start = base + record.address;
    if (start + record.count > image.size()) return too_big(start, record.count);
    if (record.count == 0) continue;
    copy_record_bytes(image.data.data() + start, record.data, record.count);
    copy_record_bytes(image.present.data() + start, kPresent.data(), record.count);
  }
}
