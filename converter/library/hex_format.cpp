#include "hex_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "formatted_text.h"
#include "hex_text.h"

namespace imgpack {

namespace {

constexpr const char* kNotHex = "The input file is not a valid hex file.";
constexpr char kEndOfText = 0x1A;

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
constexpr unsigned kLastType = kLinearStart;

struct Record {
  unsigned count;
  unsigned address;
  unsigned type;
  const std::uint8_t* data;
};

// The first rule of the format that a line breaks, in the order they are checked.
enum class Fault { kNone, kCharacter, kDigitCount, kLength, kChecksum, kType, kCount, kAddress };

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_trailing_blanks(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && is_blank(line[n - 1])) --n;
  return line.substr(0, n);
}

// The count that a record of this type must have, or -1 when any count goes.
int fixed_count(unsigned type) {
  switch (type) {
    case kEndOfFile: return 0;
    case kSegmentBase:
    case kLinearBase: return 2;
    case kSegmentStart:
    case kLinearStart: return 4;
    default: return -1;
  }
}

// Reads a record from a line without trailing blanks into bytes (which must hold
// kMaxRecordBytes). Returns the rule it breaks: its characters, its length, its checksum, a type
// that does not exist, a count or an address field that its type does not take.
Fault parse_record(std::string_view line, std::uint8_t* bytes, Record& record) {
  const std::size_t total = line.size() / 2;
  if (line[0] != ':') return Fault::kCharacter;
  if (line.size() % 2 == 0 || total < kFrameBytes || total > kMaxRecordBytes) {
    // The digits decide which: a line holding a non-digit is about that character.
    return Fault::kDigitCount;
  }
  std::uint8_t sum;
  if (!decode_hex_pairs(line.data() + 1, total, bytes, sum)) return Fault::kCharacter;
  if (total != kFrameBytes + bytes[0]) return Fault::kLength;
  if (sum != 0) return Fault::kChecksum;

  record = {bytes[0], unsigned{bytes[1]} << 8 | bytes[2], bytes[3], bytes + 4};
  if (record.type > kLastType) return Fault::kType;
  const int count = fixed_count(record.type);
  if (count >= 0 && record.count != static_cast<unsigned>(count)) return Fault::kCount;
  if (record.type >= kSegmentBase && record.address != 0) return Fault::kAddress;
  return Fault::kNone;
}

// A character as the where line shows it: printable ones quoted, others as their code.
std::string shown(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code > ' ' && code < 0x7F) return formatted("'%c'", c);
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  return formatted("byte 0x%02X", code);
}

// What is wrong with a line that breaks fault, in a few words.
std::string fault_detail(Fault fault, std::string_view line, const std::uint8_t* bytes) {
  const std::size_t digits = line.size() - 1;
  if (fault == Fault::kCharacter || fault == Fault::kDigitCount) {
    for (std::size_t k = 0; k < line.size(); ++k) {
      const char c = line[k];
      const std::size_t column = k + 1;
      if (c == kEndOfText) {
        return formatted("0x1A (end of text) at column %zu, before the end record", column);
      }
      if (k == 0 && c != ':') return shown(c) + " at column 1, where a record begins with ':'";
      if (k > 0 && hex_digit_value(c) < 0) {
        return shown(c) + formatted(" at column %zu is not a hex digit", column);
      }
    }
    if (digits % 2 != 0) return formatted("an odd number of hex digits (%zu)", digits);
    if (digits < 2 * kFrameBytes)
      return formatted("%zu hex digits, fewer than a record's 10", digits);
    return formatted("%zu hex digits, more than a record's 520", digits);
  }
  const unsigned count = bytes[0], type = bytes[3];
  switch (fault) {
    case Fault::kLength:
      return formatted("count %02X calls for %u hex digits, the line holds %zu", count,
                       2 * (count + unsigned{kFrameBytes}), digits);
    case Fault::kChecksum: {
      const std::size_t total = digits / 2;
      unsigned sum = 0;
      for (std::size_t k = 0; k + 1 < total; ++k) sum += bytes[k];
      return formatted("checksum mismatch: found %02X, needed %02X", bytes[total - 1],
                       (0x100 - sum % 0x100) % 0x100);
    }
    case Fault::kType: return formatted("record type %02X, not one of 00 to 05", type);
    case Fault::kCount:
      return formatted("a type %02X record takes count %02X, not %02X", type, fixed_count(type),
                       count);
    case Fault::kAddress:
      return formatted("a type %02X record takes address 0000, not %04X", type,
                       unsigned{bytes[1]} << 8 | bytes[2]);
    default: return {};
  }
}

// An end record followed by 0x1A and whatever else (as DOS editors end a text) on its line: the
// 0x1A is after the end record.
bool is_end_record_then_end_of_text(std::string_view line) {
  const std::size_t end_of_text = line.find(kEndOfText);
  if (end_of_text == std::string_view::npos) return false;
  const std::string_view before = without_trailing_blanks(line.substr(0, end_of_text));
  std::uint8_t bytes[kMaxRecordBytes];
  Record record;
  return !before.empty() && parse_record(before, bytes, record) == Fault::kNone &&
         record.type == kEndOfFile;
}

// Reading ends at an end record that 0x1A follows on its line.
std::optional<Failure> end_then_end_of_text(HexSummary& summary) {
  summary.types_seen |= 1u << kEndOfFile;
  summary.end_record = true;
  return std::nullopt;
}

Failure not_hex_at(std::size_t line_number, std::string detail) {
  return Failure{kNotHex, std::to_string(line_number), std::move(detail)};
}

// The too-big failure of a data record on line_number.
Failure too_big(std::uint64_t start, unsigned count, std::uint32_t memsize,
                std::size_t line_number) {
  Failure failure = image_too_big(start, count);
  failure.place = std::to_string(line_number);
  failure.detail =
      formatted("a data record of %u bytes at 0x%04llX reaches past the memory size 0x%X", count,
                static_cast<unsigned long long>(start), memsize);
  return failure;
}

// Applies a valid record to the image and the summary. False when reading ends with it (the end
// record); failure is set when the record is refused.
class RecordSink {
 public:
  RecordSink(MemoryImage& image, HexSummary& summary) : image_(image), summary_(summary) {}

  bool apply(const Record& record, std::size_t line_number, std::optional<Failure>& failure) {
    summary_.types_seen |= 1u << record.type;
    switch (record.type) {
      case kEndOfFile: summary_.end_record = true; return false;
      case kSegmentStart:
      case kLinearStart: {
        const std::uint32_t value = std::uint32_t{record.data[0]} << 24 |
                                    std::uint32_t{record.data[1]} << 16 |
                                    std::uint32_t{record.data[2]} << 8 | record.data[3];
        (record.type == kSegmentStart ? summary_.segment_start : summary_.linear_start) = value;
        return true;
      }
      case kSegmentBase:
      case kLinearBase: {
        const std::uint64_t value = std::uint64_t{record.data[0]} << 8 | record.data[1];
        base_ = record.type == kSegmentBase ? value << 4 : value << 16;
        return true;
      }
    }
    if (record.count == 0) return true;
    const std::uint64_t start = base_ + record.address;
    if (start + record.count > image_.size()) {
      failure = too_big(start, record.count, image_.size(), line_number);
      return false;
    }
    std::memcpy(image_.data.data() + start, record.data, record.count);
    std::memset(image_.present.data() + start, 1, record.count);
    return true;
  }

 private:
  MemoryImage& image_;
  HexSummary& summary_;
  std::uint64_t base_ = 0;
};

}  // namespace

std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image, HexSummary& summary,
                                std::size_t buffer_size) {
  summary = HexSummary{};
  TextLineReader reader(source, buffer_size);
  RecordSink sink(image, summary);
  std::uint8_t bytes[kMaxRecordBytes];
  std::optional<Failure> failure;
  Record record;
  std::string_view line;
  for (std::size_t line_number = 1;; ++line_number) {
    switch (reader.next(line)) {
      case TextLineReader::Result::kLine: break;
      case TextLineReader::Result::kEnd: return std::nullopt;
      case TextLineReader::Result::kTooLong:
        // Padding behind an end record (to a block's end) may make its line as long as it likes.
        if (is_end_record_then_end_of_text(line)) return end_then_end_of_text(summary);
        return not_hex_at(line_number,
                          formatted("the line is longer than %zu characters", kMaxTextLine));
      case TextLineReader::Result::kReadError: return Failure{kCannotReadInput, {}, {}};
    }
    line = without_trailing_blanks(line);
    if (line.empty()) continue;
    if (const Fault fault = parse_record(line, bytes, record); fault != Fault::kNone) {
      if (is_end_record_then_end_of_text(line)) return end_then_end_of_text(summary);
      return not_hex_at(line_number, fault_detail(fault, line, bytes));
    }
    if (!sink.apply(record, line_number, failure)) return failure;
  }
}

std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image, std::size_t buffer_size) {
  HexSummary summary;
  return load_hex(source, image, summary, buffer_size);
}

}  // namespace imgpack
