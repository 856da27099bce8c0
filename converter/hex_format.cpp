#include "hex_format.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Sixteen characters at a time (vector registers where the target has them).
using Chars16 = unsigned char __attribute__((vector_size(16)));
using Signed16 = signed char __attribute__((vector_size(16)));
using Pairs8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = unsigned char __attribute__((vector_size(8)));

// Lanes where first <= c < first + n, as one signed comparison: c - first, shifted down by 128,
// is below n - 128 exactly there.
Chars16 within(Chars16 c, unsigned char first, signed char n) {
  const auto shifted = reinterpret_cast<Signed16>(c + static_cast<unsigned char>(0x80 - first));
  return reinterpret_cast<Chars16>(shifted < static_cast<signed char>(n - 128));
}

// Converts the 16 characters at text, as 8 pairs of hex digits, into 8 bytes at out. Returns a
// mask that is nonzero in the lanes of characters that are not hex digits.
Chars16 decode16(const char* text, std::uint8_t* out) {
  Chars16 c;
  std::memcpy(&c, text, sizeof c);
  const Chars16 digit = within(c, '0', 10);
  const Chars16 letter = within(c | 0x20, 'a', 6);
  const Chars16 nibbles = (c & 0x0F) + (letter & 9);
  const auto pairs = reinterpret_cast<Pairs8>(nibbles);
  Pairs8 value;
  if constexpr (std::endian::native == std::endian::little) {
    value = (pairs & 0xFF) << 4 | pairs >> 8;
  } else {
    value = pairs >> 8 << 4 | (pairs & 0xFF);
  }
  const Bytes8 bytes = __builtin_convertvector(value, Bytes8);
  std::memcpy(out, &bytes, sizeof bytes);
  return ~(digit | letter);
}

bool none_set(Chars16 mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Stores the data of a record of count >= 8 bytes whose characters from column 9 on are all hex
// digits, 16 characters at a time, and marks the bytes present. False when a data character is
// not a hex digit; the bytes then hold rubbish, and the caller converts them again one by one.
bool store_plain_data(std::string_view line, unsigned count, std::uint8_t* data,
                      std::uint8_t* present) {
  static constexpr std::uint8_t kPresent[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const std::size_t end = 9 + 2 * std::size_t{count};  // one past the last data character
  Chars16 bad{};
  for (std::size_t column = 9; column < end; column += 16) {
    // The last block ends with the data and may overlap the one before; both start on a pair.
    const std::size_t at = std::min(column, end - 16);
    const std::size_t offset = (at - 9) / 2;
    bad |= decode16(line.data() + at, data + offset);
    std::memcpy(present + offset, kPresent, sizeof kPresent);
  }
  return none_set(bad);
}

// Offset of the first line feed among the n bytes at text, or n.
std::size_t find_newline(const char* text, std::size_t n) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Chars16 c;
    std::memcpy(&c, text + k, sizeof c);
    const auto hit = reinterpret_cast<Chars16>(c == '\n');
    std::uint64_t halves[2];
    std::memcpy(halves, &hit, sizeof halves);
    for (int h = 0; h < 2; ++h) {
      if (halves[h] == 0) continue;
      const int bits = std::endian::native == std::endian::little ? std::countr_zero(halves[h])
                                                                   : std::countl_zero(halves[h]);
      return k + 8 * h + bits / 8;
    }
  }
  while (k < n && text[k] != '\n') ++k;
  return k;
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
      const std::size_t window = std::min(held, kMaxPiece + 1);
      const std::size_t at = find_newline(rest, window);
      if (at < window) {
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

    // Count, address high and low, type, and four more pairs when the line has them.
    std::uint8_t head[8];
    if (line.size() < 17 || !none_set(decode16(line.data() + 1, head))) {
      head[0] = hex_byte(line, 1);
      const auto address = static_cast<std::uint16_t>(hex_field(line, 3, 4));
      head[1] = static_cast<std::uint8_t>(address >> 8);
      head[2] = static_cast<std::uint8_t>(address);
      head[3] = hex_byte(line, 7);
    }
    const unsigned count = head[0];
    const unsigned address = head[1] << 8 | head[2];
    const unsigned type = head[3];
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
    std::uint8_t* const out = image.data.data() + start;
    std::uint8_t* const present = image.present.data() + start;
    if (count < 8 || !store_plain_data(line, count, out, present)) {
      for (unsigned k = 0; k < count; ++k) out[k] = hex_byte(line, 9 + 2 * k);
      std::fill_n(present, count, 1);
    }
  }
}
