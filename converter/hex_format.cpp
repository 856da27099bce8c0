#include "hex_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "c_integer.h"

namespace {

// One read of a text line holds at most this many characters, line end included.
constexpr std::size_t kMaxPiece = 499;
constexpr char kEndOfText = 0x1A;

constexpr const char* kNotHex = "The input file is not a valid hex file.";

// Value of each hexadecimal digit character, -1 for every other byte.
constexpr auto kHexValue = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  return table;
}();

int hex_digit(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

// A field of `width` characters at `column`, converted like strtol with base 16. Only characters
// of the line take part: a short line gives a short field.
long hex_field(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return 0;
  return static_cast<long>(parse_c_integer(line.substr(column, width), 16));
}

// A two-character field; the common case of two digits skips the general conversion.
std::uint8_t hex_byte(std::string_view line, std::size_t column) {
  if (column + 2 <= line.size()) {
    const int high = hex_digit(line[column]);
    const int low = hex_digit(line[column + 1]);
    if ((high | low) >= 0) return static_cast<std::uint8_t>(high << 4 | low);
  }
  return static_cast<std::uint8_t>(hex_field(line, column, 2));
}

// A four-character field, with the same fast path.
std::uint16_t hex_word(std::string_view line, std::size_t column) {
  if (column + 4 <= line.size()) {
    const int a = hex_digit(line[column]), b = hex_digit(line[column + 1]);
    const int c = hex_digit(line[column + 2]), d = hex_digit(line[column + 3]);
    if ((a | b | c | d) >= 0) return static_cast<std::uint16_t>(a << 12 | b << 8 | c << 4 | d);
  }
  return static_cast<std::uint16_t>(hex_field(line, column, 4));
}

// Splits text-mode input into the pieces that successive line reads return, as views of the
// line's characters without its line end.
class LineReader {
 public:
  explicit LineReader(std::string_view file) : text_(file.substr(0, file.find(kEndOfText))) {}

  // False at the end of the text.
  bool next(std::string_view& content) {
    if (pos_ >= text_.size()) return false;
    const std::string_view rest = text_.substr(pos_);
    // A CR LF pair reads as one character, so a line end can sit one byte past kMaxPiece.
    const std::size_t newline = rest.substr(0, kMaxPiece + 1).find('\n');
    if (newline != std::string_view::npos) {
      const bool crlf = newline > 0 && rest[newline - 1] == '\r';
      if (newline + (crlf ? 0 : 1) <= kMaxPiece) {
        content = rest.substr(0, newline - (crlf ? 1 : 0));
        pos_ += newline + 1;
        return true;
      }
    }
    content = rest.substr(0, kMaxPiece);
    pos_ += content.size();
    return true;
  }

 private:
  std::string_view text_;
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
  std::string_view line;
  std::uint64_t base = 0;
  while (reader.next(line)) {
    if (line.empty() || line[0] != ':') return Failure{kNotHex};

    const unsigned count = hex_byte(line, 1);
    const unsigned address = hex_word(line, 3);
    const unsigned type = hex_byte(line, 7);
    if (type == 0x01) break;
    if (type == 0x03 || type == 0x05) continue;

    const bool data_complete = line.size() >= 9 + 2 * std::size_t{count};
    if (type == 0x02 || type == 0x04) {
      if (count != 2 || !data_complete) return Failure{kNotHex};
      const std::uint64_t value = (std::uint64_t{hex_byte(line, 9)} << 8) | hex_byte(line, 11);
      base = type == 0x02 ? value << 4 : value << 16;
      continue;
    }

    const std::uint64_t start = base + address;
    if (start + count > image.size()) return too_big(start, count);
    if (!data_complete) return Failure{kNotHex};
    for (unsigned k = 0; k < count; ++k) image.data[start + k] = hex_byte(line, 9 + 2 * k);
    std::fill_n(image.present.begin() + static_cast<std::ptrdiff_t>(start), count, 1);
  }
  return std::nullopt;
}
