#include "hex_format.h"

#include <cstdint>
#include <cstdio>

namespace {

// One read of a text line holds at most this many characters, line end included.
constexpr std::size_t kMaxPiece = 499;
constexpr char kEndOfText = 0x1A;

constexpr const char* kNotHex = "The input file is not a valid hex file.";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A field of `width` characters at `column`, converted like strtol with base 16: leading white
// space, a sign and a "0x" are accepted, conversion stops at the first non-digit, no digits give 0.
// Only characters of the line take part: a short line gives a short field.
long hex_field(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return 0;
  const std::string_view text = line.substr(column, width);
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_digit(text[i + 2]) >= 0) {
    i += 2;
  }
  long value = 0;
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i) value = value * 16 + hex_digit(text[i]);
  return negative ? -value : value;
}

// Splits text-mode input into the pieces that successive line reads return.
class LineReader {
 public:
  explicit LineReader(std::string_view file) : file_(file) {}

  // Fills piece with the next read, line end (as "\n") included when it fits. False at the end.
  bool next(std::string& piece) {
    piece.clear();
    while (piece.size() < kMaxPiece && pos_ < file_.size() && file_[pos_] != kEndOfText) {
      char c = file_[pos_++];
      if (c == '\r' && pos_ < file_.size() && file_[pos_] == '\n') c = file_[pos_++];
      piece.push_back(c);
      if (c == '\n') break;
    }
    return !piece.empty();
  }

 private:
  std::string_view file_;
  std::size_t pos_ = 0;
};

Failure too_big(std::uint64_t address, unsigned count) {
  char line[128];
  std::snprintf(line, sizeof line,
                "Error:  Input image too big for output file size.  Addr = 0x%llx, len = 0x%x.\n",
                static_cast<unsigned long long>(address), count);
  return Failure{line, true};
}

}  // namespace

std::optional<Failure> load_hex(std::string_view file, MemoryImage& image) {
  LineReader reader(file);
  std::string piece;
  piece.reserve(kMaxPiece);
  std::uint64_t base = 0;
  while (reader.next(piece)) {
    if (piece[0] != ':') return Failure{kNotHex};
    std::string_view line(piece);
    if (line.back() == '\n') line.remove_suffix(1);

    const unsigned count = static_cast<unsigned>(hex_field(line, 1, 2)) & 0xFF;
    const unsigned address = static_cast<unsigned>(hex_field(line, 3, 4)) & 0xFFFF;
    const unsigned type = static_cast<unsigned>(hex_field(line, 7, 2)) & 0xFF;
    if (type == 0x01) break;
    if (type == 0x03 || type == 0x05) continue;

    const auto data_byte = [&](unsigned k) {
      return static_cast<std::uint8_t>(hex_field(line, 9 + 2 * k, 2));
    };
    const bool data_complete = line.size() >= 9 + 2 * std::size_t{count};
    if (type == 0x02 || type == 0x04) {
      if (count != 2 || !data_complete) return Failure{kNotHex};
      const std::uint64_t value = (std::uint64_t{data_byte(0)} << 8) | data_byte(1);
      base = type == 0x02 ? value << 4 : value << 16;
      continue;
    }

    const std::uint64_t start = base + address;
    if (start + count > image.size()) return too_big(start, count);
    if (!data_complete) return Failure{kNotHex};
    for (unsigned k = 0; k < count; ++k) {
      image.data[start + k] = data_byte(k);
      image.present[start + k] = 1;
    }
  }
  return std::nullopt;
}
