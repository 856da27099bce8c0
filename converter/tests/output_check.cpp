/*
 * Parses a written output back and returns the first disagreement with the image, or nothing.
 * check_iic and check_a51 cut their format into blocks and pass each to a Loaded, which keeps only
 * the address reached so far; BIX is compared in one piece. Both parsers add up bytes and code as
 * they go, hold the sums against the run's counters after the last block, then ask Loaded::matches
 * for image bytes left over. Each step returns at its first fault, so later steps rely on what
 * earlier ones checked.
 */
#include "output_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <vector>

namespace {

using Fault = std::optional<std::string>;

constexpr std::uint32_t kMaxBlock = 1023;
constexpr std::string_view kRule =
    ";;--------------------------------------------------------------------------------------";

// The cast matters where char is signed: a byte of 0x80 or more would otherwise be negative and
// fill the high bits when shifted into a 16-bit field.
std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Compares the blocks of an output with the image as they come, holding nothing of them: blocks
// in ascending order of 1 to 1023 bytes inside the image, each exactly the image's bytes where
// all are present, and no present byte outside them.
class Loaded {
 public:
  explicit Loaded(const MemoryImage& image) : image_(image) {}

  // Takes the blocks in the order of the output. After a block of 10 bytes at 0, next_ is 10; a
  // block at 20 then makes absent scan 10 to 19, and a block at 9 is refused.
  Fault store(std::uint32_t start, std::string_view block) {
    if (block.empty() || block.size() > kMaxBlock) {
      return "block of " + std::to_string(block.size()) + " bytes";
    }
    // Must come before the rest: it keeps the pointers and the memcmp below inside the image, and
    // gives absent a range that does not run backwards.
    if (start < next_ || start + block.size() > image_.size()) {
      return "block at " + std::to_string(start) + " out of order or beyond the image";
    }
    if (auto fault = absent(next_, start)) return fault;
    const std::uint8_t* const present = image_.present.data() + start;
    const std::uint8_t* const unloaded = std::find(present, present + block.size(), 0);
    if (unloaded != present + block.size()) {
      return "address " + std::to_string(start + (unloaded - present)) + " written but not loaded";
    }
    if (std::memcmp(image_.data.data() + start, block.data(), block.size()) != 0) {
      return "block at " + std::to_string(start) + " differs from the image";
    }
    next_ = start + static_cast<std::uint32_t>(block.size());
    return std::nullopt;
  }

  // After the last block.
  Fault matches() const { return absent(next_, image_.size()); }

 private:
  // A present byte in [from, to) is one that the output left out.
  Fault absent(std::uint32_t from, std::uint32_t to) const {
    const std::uint8_t* const present = image_.present.data();
    const std::uint8_t* const loaded =
        std::find_if(present + from, present + to, [](std::uint8_t flag) { return flag != 0; });
    if (loaded != present + to) return "address " + std::to_string(loaded - present) + " missing";
    return std::nullopt;
  }

  const MemoryImage& image_;
  std::uint32_t next_ = 0;
};

Fault check_counters(const RunCounters& counters, std::int64_t bytes, std::int64_t code) {
  if (counters.bytes_written != bytes || counters.code_bytes != code) {
    return "counters " + std::to_string(counters.bytes_written) + "/" +
           std::to_string(counters.code_bytes) + ", output holds " + std::to_string(bytes) + "/" +
           std::to_string(code);
  }
  return std::nullopt;
}

Fault check_iic(const ConversionOptions& o, const MemoryImage& image, std::string_view out,
                const RunCounters& counters) {
  // The header array below has nine entries; the type byte decides how many of them the output
  // carries, so 0xB0 stops before config0, while 0xB4 includes it and a closing zero.
  std::size_t header_length = 0;
  switch (o.first_byte) {
    case 0xB0: case 0xB2: header_length = 7; break;
    case 0xC0: case 0xC2: header_length = 8; break;
    case 0xB4: case 0xB6: header_length = 9; break;
    default: return "IIC written for an unknown PROM type";
  }
  const std::uint8_t header[] = {o.first_byte, static_cast<std::uint8_t>(o.vendor_id),
                                 static_cast<std::uint8_t>(o.vendor_id >> 8),
                                 static_cast<std::uint8_t>(o.product_id),
                                 static_cast<std::uint8_t>(o.product_id >> 8), 0, 0, o.config0, 0};
  if (out.size() < header_length) return "IIC header cut short";
  for (std::size_t i = 0; i < header_length; ++i) {
    if (byte_at(out, i) != header[i]) return "IIC header byte " + std::to_string(i);
  }

  Loaded loaded(image);
  std::int64_t bytes = 0, code = 0;
  bool bootload_block = false;
  std::size_t pos = header_length;
  while (pos < out.size()) {
    if (out.size() - pos < 4) return "IIC record header cut short";
    const std::uint32_t length = byte_at(out, pos) << 8 | byte_at(out, pos + 1);
    const std::uint32_t address = byte_at(out, pos + 2) << 8 | byte_at(out, pos + 3);
    if (length & 0x8000) {
      const std::uint8_t release_high = o.first_byte == 0xC2 ? 0xE6 : 0x7F;
      const std::uint8_t release_low = o.first_byte == 0xC2 ? 0x00 : 0x92;
      const char block[] = {'\x80', '\x01', static_cast<char>(release_high),
                            static_cast<char>(release_low), '\x00'};
      // Comparing all that remains, not just five bytes, also refuses anything after this block.
      // The break skips the sums, so the block counts in neither counter.
      if (out.substr(pos) != std::string_view(block, sizeof block)) {
        return "IIC bootload block wrong or not last";
      }
      bootload_block = true;
      break;
    }
    if (out.size() - pos - 4 < length) return "IIC record cut short";
    if (auto fault = loaded.store(address, out.substr(pos + 4, length))) return "IIC " + *fault;
    pos += 4 + length;
    // The four bytes of a record header count as written but not as code: a record of 16 adds 20
    // and 16. The file header is in neither sum.
    bytes += 4 + length;
    code += length;
  }
  // The closing record belongs exactly where the options ask for it and at least one data record
  // came before it.
  if (bootload_block != (o.bootload && code != 0)) {
    return "IIC bootload block where none belongs, or missing";
  }
  if (auto fault = check_counters(counters, bytes, code)) return "IIC " + *fault;
  return loaded.matches();
}

// The lines are views into text, which must outlive them. Empty text yields no lines and no fault,
// so the caller has to check their number.
Fault split_lines(std::string_view text, std::vector<std::string_view>& lines) {
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return "A51 text does not end with CR LF";
    const std::string_view line = text.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      return "A51 line with a lone CR or LF";
    }
    lines.push_back(line);
    text.remove_prefix(end + 2);
  }
  return std::nullopt;
}

bool is_identifier(std::string_view s) {
  if (s.empty() || s.size() > 255 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '?';
    if (!ok) return false;
  }
  return true;
}

// Only the text after the label is searched, as the label itself may hold a tab. The cast lets
// bytes of 0x80 and up pass where char is signed.
bool is_comment_line(std::string_view line, std::string_view label) {
  if (line.substr(0, label.size()) != label) return false;
  for (char c : line.substr(label.size())) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// A "db" line's values ("0" two lower-case hex digits "H", separated by ","), 1 to 16 of them.
bool read_db_line(std::string_view line, std::string& values) {
  constexpr std::string_view kPrefix = "\t\tdb\t";
  if (line.substr(0, kPrefix.size()) != kPrefix) return false;
  line.remove_prefix(kPrefix.size());
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::size_t count = 0;
  while (true) {
    if (line.size() < 4 || line[0] != '0' || digit(line[1]) < 0 || digit(line[2]) < 0 ||
        line[3] != 'H') {
      return false;
    }
    // For "0a5H" the digits 10 and 5 give 165. Values are appended before the whole line is known
    // to be good, so on false the caller must drop them.
    values.push_back(static_cast<char>(digit(line[1]) * 16 + digit(line[2])));
    ++count;
    line.remove_prefix(4);
    if (line.empty()) return count <= 16;
    if (line[0] != ',') return false;
    line.remove_prefix(1);
  }
}

Fault check_a51(const MemoryImage& image, std::string_view out, const RunCounters& counters) {
  std::vector<std::string_view> lines;
  if (auto fault = split_lines(out, lines)) return fault;
  // Nine opening lines and two closing ones. With exactly these there are no blocks, which passes
  // only for an image without present bytes.
  if (lines.size() < 11) return "A51 text too short";
  if (lines[0] != kRule || lines[4] != kRule) return "A51 rule lines";
  if (!is_comment_line(lines[1], ";; File:\t") || !is_comment_line(lines[2], ";; Source:\t") ||
      !is_comment_line(lines[3], ";; Date:\t")) {
    return "A51 comment lines";
  }
  constexpr std::string_view kPublic = "public\t\t";
  if (lines[7].substr(0, kPublic.size()) != kPublic) return "A51 public line";
  const std::string symbol(lines[7].substr(kPublic.size()));
  if (!is_identifier(symbol)) return "A51 symbol '" + symbol + "' is not an identifier";
  if (lines[5] != symbol + "_seg\tsegment\tcode" || lines[6] != "\t\trseg\t" + symbol + "_seg" ||
      lines[8] != symbol + ":") {
    return "A51 segment and label lines";
  }
  if (lines[lines.size() - 2] != "\t\tdb\t05aH\t\t;End of blocks" || lines.back() != "\t\tend") {
    return "A51 end lines";
  }

  Loaded loaded(image);
  // The end mark 05aH is there whatever the blocks, so bytes starts at 1: a single block of 20
  // gives 1 + 5 + 20 = 26, with code 20.
  std::int64_t bytes = 1, code = 0;
  std::size_t i = 9;
  const std::size_t end = lines.size() - 2;
  while (i < end) {
    std::string header;
    // The bound keeps the closing db line from being taken for a header. The values
    // 0a5H,001H,000H,000H,014H mean start 0x0100 and length 20, so lines of 16 and 4 values
    // follow.
    if (i + 1 >= end || !read_db_line(lines[i + 1], header) || header.size() != 5 ||
        byte_at(header, 0) != 0xA5) {
      return "A51 block header at line " + std::to_string(i + 2);
    }
    const std::uint32_t start = byte_at(header, 1) << 8 | byte_at(header, 2);
    const std::uint32_t length = byte_at(header, 3) << 8 | byte_at(header, 4);
    char comment[64];
    std::snprintf(comment, sizeof comment, "\t\t; Type = a5H, Start = %04xH, Length = %04xH",
                  static_cast<unsigned>(start), static_cast<unsigned>(length));
    if (lines[i] != comment) return "A51 type comment at line " + std::to_string(i + 1);
    i += 2;
    std::string block;
    while (block.size() < length) {
      const std::size_t before = block.size();
      if (i >= end || !read_db_line(lines[i], block)) {
        return "A51 data line " + std::to_string(i + 1);
      }
      // Only the line that completes the block may be short. A full line that overshoots passes
      // here, as 16 + 16 for a length of 20, and fails the size test after the loop.
      if (block.size() - before != 16 && block.size() != length) return "A51 short data line";
      ++i;
    }
    // An empty line closes each block, the last one too. A length of 0 skips the loop and gets
    // past this test, to be refused by store.
    if (block.size() != length || i >= end || !lines[i].empty()) return "A51 block end";
    ++i;
    if (auto fault = loaded.store(start, block)) return "A51 " + *fault;
    bytes += 5 + length;
    code += length;
  }
  if (auto fault = check_counters(counters, bytes, code)) return "A51 " + *fault;
  return loaded.matches();
}

}  // namespace

std::optional<std::string> check_output(const ConversionOptions& options, const MemoryImage& image,
                                        std::string_view out, const RunCounters& counters) {
  switch (options.output_kind) {
    case OutputKind::BIX:
      if (out != std::string_view(reinterpret_cast<const char*>(image.data.data()), image.size())) {
        return "BIX output is not the image's " + std::to_string(image.size()) + " bytes";
      }
      // The image is written whole, gaps included, so bytes is its full size; code stays 0 for
      // this kind.
      return check_counters(counters, image.size(), 0);
    case OutputKind::IIC: return check_iic(options, image, out, counters);
    case OutputKind::A51: return check_a51(image, out, counters);
  }
  return "unknown output kind";
}
