#include "hex_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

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
// line's characters without its line end. A piece is decided by at most kMaxPiece + 1 bytes (a
// CR LF pair reads as one character, so a line end can sit one byte past kMaxPiece). The source is
// asked for more only when the buffer holds fewer bytes than that and no line end among them, so
// nothing is read ahead of the piece that needs it. A view stays valid until the next call.
class PieceReader {
 public:
  enum class Result { kPiece, kEnd, kReadError };

  PieceReader(ByteSource& source, std::size_t buffer_size)
      : source_(source),
        capacity_(std::max(buffer_size, kMaxPiece + 1)),
        buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

  Result next(std::string_view& piece) {
    for (;;) {
      const char* const rest = buffer_.get() + begin_;
      const std::size_t held = end_ - begin_;
      const auto* newline =
          static_cast<const char*>(std::memchr(rest, '\n', std::min(held, kMaxPiece + 1)));
      if (newline != nullptr) {
        const std::size_t at = static_cast<std::size_t>(newline - rest);
        const bool crlf = at > 0 && rest[at - 1] == '\r';
        if (at + (crlf ? 0 : 1) <= kMaxPiece) {
          piece = {rest, at - (crlf ? 1 : 0)};
          begin_ += at + 1;
          return Result::kPiece;
        }
      }
      if (held > kMaxPiece || (at_end_ && held > 0)) {
        piece = {rest, std::min(held, kMaxPiece)};
        begin_ += piece.size();
        return Result::kPiece;
      }
      if (at_end_) return Result::kEnd;
      if (!refill()) return Result::kReadError;
    }
  }

 private:
  // Moves the bytes still held to the front and reads behind them. Fewer than kMaxPiece + 1 bytes
  // are held here, so there is always room.
  bool refill() {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const auto got = source_.read(buffer_.get() + end_, capacity_ - end_);
    if (!got) return false;
    if (*got == 0) {
      at_end_ = true;
      return true;
    }
    const char* const fresh = buffer_.get() + end_;
    if (const void* stop = std::memchr(fresh, kEndOfText, *got)) {
      end_ += static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
      at_end_ = true;
    } else {
      end_ += *got;
    }
    return true;
  }

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte held
  bool at_end_ = false;    // the source is exhausted or the text ended at 0x1A
};

Failure too_big(std::uint64_t address, unsigned count) {
  char line[128];
  std::snprintf(line, sizeof line,
                "Error:  Input image too big for output file size.  Addr = 0x%llx, len = 0x%x.\n",
                static_cast<unsigned long long>(address), count);
  return Failure{line, true};
}

}  // namespace

std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image, std::size_t buffer_size) {
  PieceReader reader(source, buffer_size);
  std::string_view line;
  std::uint64_t base = 0;
  for (;;) {
    switch (reader.next(line)) {
      case PieceReader::Result::kPiece: break;
      case PieceReader::Result::kEnd: return std::nullopt;
      case PieceReader::Result::kReadError: return Failure{kCannotReadInput};
    }
    if (line.empty() || line[0] != ':') return Failure{kNotHex};

    const unsigned count = hex_byte(line, 1);
    const unsigned address = hex_word(line, 3);
    const unsigned type = hex_byte(line, 7);
    if (type == 0x01) return std::nullopt;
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
}
