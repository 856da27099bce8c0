#include "hex_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common_lines_avx2.h"
#include "formatted_text.h"
#include "hex_digits.h"
#include "hex_text.h"

namespace {

using hex_digits::digit_value;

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
KORVO_ALWAYS_INLINE Fault parse_record(std::string_view line, std::uint8_t* bytes, Record& record) {
  const std::size_t total = line.size() / 2;
  if (line[0] != ':') return Fault::kCharacter;
  if (line.size() % 2 == 0 || total < kFrameBytes || total > kMaxRecordBytes) {
    // The digits decide which: a line holding a non-digit is about that character.
    return Fault::kDigitCount;
  }
  // Count, address and type; the data; the checksum: each part into its own stores, so that the
  // data is read back as it was stored (a load that spans two stores waits for both).
  const std::size_t data_pairs = total - kFrameBytes;
  const char* const digits = line.data() + 1;
  std::uint8_t head_sum, data_sum, checksum;
  const bool head_ok = hex_digits::decode_pairs(digits, 4, bytes, head_sum);
  const bool data_ok = hex_digits::decode_pairs(digits + 8, data_pairs, bytes + 4, data_sum);
  const bool checksum_ok =
      hex_digits::decode_pairs(digits + 8 + 2 * data_pairs, 1, bytes + 4 + data_pairs, checksum);
  if (!(head_ok && data_ok && checksum_ok)) return Fault::kCharacter;
  const auto sum = static_cast<std::uint8_t>(head_sum + data_sum + checksum);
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
      if (k > 0 && digit_value(c) < 0) {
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

// Copies n bytes, at most 255. GCC expands a copy whose size it knows to be that small into string
// instructions, which start too slowly for the one short copy per record of a large file.
KORVO_ALWAYS_INLINE void copy_record_bytes(std::uint8_t* to, const std::uint8_t* from,
                                           std::size_t n) {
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

// The line that most files are made of, taken as take_plain_record would take it but at a
// fraction of the cost: a data record of 16 bytes (":10", address, "00", 32 data digits and the
// checksum: 43 characters), right followed by LF or CR LF. Its 21 bytes are decoded in two
// overlapping blocks of 32 characters and stay in registers: data receives the 16 data bytes.
// Returns the bytes of line and line end, or 0.
KORVO_ALWAYS_INLINE std::size_t take_sixteen_byte_record(
    std::string_view text, hex_digits::Bytes16& data, unsigned& address,
    const hex_digits::Decode32Constants& constants) {
  constexpr std::size_t kLength = 1 + 2 * (kFrameBytes + 16);
  if (text.size() < kLength + 2) return 0;
  const char* const line = text.data();
  // ":10", the address's four characters left out, "00"; the line end after the checksum.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  constexpr std::uint64_t kHeadMask = kLittle ? 0xFF00'0000'00FF'FFFF : 0xFFFF'FF00'0000'00FF;
  constexpr std::uint64_t kHead = kLittle ? 0x3000'0000'0030'313A : 0x3A31'3000'0000'0030;
  std::uint64_t head;
  std::memcpy(&head, line, sizeof head);
  if ((head & kHeadMask) != kHead || line[8] != '0') return 0;
  std::size_t line_end;
  if (line[kLength] == '\n') line_end = 1;
  else if (line[kLength] == '\r' && line[kLength + 1] == '\n') line_end = 2;
  else return 0;
  // Bytes 0 to 15 (count, address, type, data 0 to 11) and 5 to 20 (data 1 to 15, checksum).
  using hex_digits::Bytes16;
  hex_digits::Chars32 bad{};
  Bytes16 front, back;
  hex_digits::decode32(line + 1, front, bad, constants);
  hex_digits::decode32(line + 11, back, bad, constants);
  const Bytes16 back_only = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (!hex_digits::none_set(bad) || hex_digits::lane_sum_in_register(front + (back & back_only)) != 0) {
    return 0;
  }
  data = __builtin_shufflevector(front, back, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 27, 28, 29,
                                 30);
  address = unsigned{front[1]} << 8 | front[2];
  return kLength + line_end;
}

// Applies a valid record to the image and the summary. False when reading ends with it (the end
// record); failure is set when the record is refused.
class RecordSink {
 public:
  RecordSink(MemoryImage& image, HexSummary& summary) : image_(image), summary_(summary) {}

  // Takes the common lines (take_sixteen_byte_record) from the start of text and applies them,
  // until a line is not one or a record is refused (failure is set, its line taken). Returns
  // the bytes taken; line_number counts the lines applied.
  KORVO_ALWAYS_INLINE std::size_t apply_sixteen_byte_records(std::string_view text,
                                                             std::size_t& line_number,
                                                             std::optional<Failure>& failure) {
    // Locals, so that the stores into the image do not make the loop reload them.
    std::uint8_t* const data = image_.data.data();
    std::uint8_t* const present = image_.present.data();
    const std::uint64_t size = image_.size();
    const std::uint64_t base = base_;
    std::size_t lines = line_number;
    std::size_t taken = 0;
#ifdef KORVO_COMMON_LINES_AVX2
    // The vector path first; the loop below goes on from the line where it stopped.
    static const bool avx2 = common_lines_avx2_available();
    if (avx2) {
      taken = take_common_lines_avx2(text.data(), text.size(), {data, present, size, base}, lines);
    }
#endif
    hex_digits::Bytes16 bytes;
    unsigned address;
    hex_digits::Decode32Constants constants;
    constants.kept();
    while (const std::size_t n =
               take_sixteen_byte_record(text.substr(taken), bytes, address, constants)) {
      taken += n;
      const std::uint64_t start = base + address;
      if (start + 16 > size) {
        failure = too_big(start, 16, image_.size(), lines);
        break;
      }
      std::memcpy(data + start, &bytes, 16);
      std::memcpy(present + start, kPresent.data(), 16);
      ++lines;
    }
    if (taken != 0) summary_.types_seen |= 1u << kData;
    line_number = lines;
    return taken;
  }

  KORVO_ALWAYS_INLINE bool apply(const Record& record, std::size_t line_number,
                                 std::optional<Failure>& failure) {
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
    copy_record_bytes(image_.data.data() + start, record.data, record.count);
    copy_record_bytes(image_.present.data() + start, kPresent.data(), record.count);
    return true;
  }

 private:
  MemoryImage& image_;
  HexSummary& summary_;
  std::uint64_t base_ = 0;
};

// The common line, taken without the line reader: ":" and a record that parse_record accepts,
// right followed by LF or CR LF, or by a CR and another byte. Returns how many bytes the line
// and its line end take, or 0 when text does not begin so (or does not hold all of it): the line
// reader's way then decides, in the same way.
KORVO_ALWAYS_INLINE std::size_t take_plain_record(std::string_view text, std::uint8_t* bytes,
                                                  Record& record) {
  if (text.size() < 2 * kFrameBytes + 3 || text[0] != ':') return 0;
  const int high = digit_value(text[1]);
  const int low = digit_value(text[2]);
  if ((high | low) < 0) return 0;
  const std::size_t length = 1 + 2 * (kFrameBytes + static_cast<std::size_t>(high << 4 | low));
  if (text.size() < length + 2) return 0;
  std::size_t line_end = 1;
  if (text[length] == '\r') {
    if (text[length + 1] == '\n') line_end = 2;
  } else if (text[length] != '\n') {
    return 0;
  }
  if (parse_record(text.substr(0, length), bytes, record) != Fault::kNone) return 0;
  return length + line_end;
}

// Takes plain records from the start of text one after the other and applies them, until a line
// is not plain or sink ends reading. Returns the bytes taken; line_number counts the lines
// taken; ended is set when sink ended reading (failure then tells whether it refused).
KORVO_VECTOR_CLONES std::size_t take_plain_records(std::string_view text, RecordSink& sink,
                                                   std::size_t& line_number, bool& ended,
                                                   std::optional<Failure>& failure) {
  std::uint8_t bytes[kMaxRecordBytes];
  Record record;
  std::size_t taken = 0;
  for (;;) {
    taken += sink.apply_sixteen_byte_records(text.substr(taken), line_number, failure);
    if (failure) {
      ended = true;
      return taken;
    }
    const std::size_t n = take_plain_record(text.substr(taken), bytes, record);
    if (n == 0) return taken;
    taken += n;
    if (!sink.apply(record, line_number, failure)) {
      ended = true;
      return taken;
    }
    ++line_number;
  }
}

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
    // Plain lines in the bytes held, as many as there are; then one line through the reader.
    bool ended = false;
    reader.consume(take_plain_records(reader.held(), sink, line_number, ended, failure));
    if (ended) return failure;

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
