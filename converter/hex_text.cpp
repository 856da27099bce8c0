#include "hex_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};

// Sixteen characters at a time (vector registers where the target has them).
using Chars16 = unsigned char __attribute__((vector_size(16)));
using Signed16 = signed char __attribute__((vector_size(16)));
using Pairs8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = unsigned char __attribute__((vector_size(8)));

Chars16 load16(const char* text) {
  Chars16 c;
  std::memcpy(&c, text, sizeof c);
  return c;
}

// Index of the first nonzero lane, or 16.
unsigned first_set(Chars16 mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  for (unsigned h = 0; h < 2; ++h) {
    if (halves[h] == 0) continue;
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(halves[h])
                                                                 : std::countl_zero(halves[h]);
    return 8 * h + static_cast<unsigned>(bits) / 8;
  }
  return 16;
}

bool none_set(Chars16 mask) { return first_set(mask) == 16; }

// Offset of the first CR or LF among the n bytes at text, or n.
std::size_t find_line_end(const char* text, std::size_t n) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const Chars16 c = load16(text + k);
    const unsigned at = first_set(reinterpret_cast<Chars16>((c == '\n') | (c == '\r')));
    if (at < 16) return k + at;
  }
  while (k < n && text[k] != '\n' && text[k] != '\r') ++k;
  return k;
}

// Lanes where first <= c < first + n, as one signed comparison: c - first, shifted down by 128,
// is below n - 128 exactly there.
Chars16 within(Chars16 c, unsigned char first, signed char n) {
  const auto shifted = reinterpret_cast<Signed16>(c + static_cast<unsigned char>(0x80 - first));
  return reinterpret_cast<Chars16>(shifted < static_cast<signed char>(n - 128));
}

// Converts the 16 characters at text, as 8 pairs of digits, into 8 bytes. Returns a mask that is
// nonzero in the lanes of characters that are not digits.
Chars16 decode16(const char* text, Bytes8& bytes) {
  const Chars16 c = load16(text);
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
  bytes = __builtin_convertvector(value, Bytes8);
  return ~(digit | letter);
}

// From offset 8 - k on, 8 lanes of which the first k are 0 and the others all ones (k <= 8).
constexpr unsigned char kNewLanes[16] = {0,    0,    0,    0,    0,    0,    0,    0,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Value of each digit character, -1 for every other byte.
constexpr auto kDigitValue = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  return table;
}();

int digit_value(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

}  // namespace

TextLineReader::TextLineReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      capacity_(std::max(buffer_size, kMaxTextLine + 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

TextLineReader::Result TextLineReader::next(std::string_view& line) {
  for (;;) {
    const char* const rest = buffer_.get() + begin_;
    const std::size_t held = end_ - begin_;
    if (at_start_) {
      const std::size_t seen = std::min(held, sizeof kByteOrderMark);
      if (std::memcmp(rest, kByteOrderMark, seen) != 0 || at_end_) {
        at_start_ = false;
      } else if (seen == sizeof kByteOrderMark) {
        begin_ += seen;
        at_start_ = false;
      } else if (!refill()) {
        return Result::kReadError;
      }
      continue;
    }
    if (after_carriage_return_) {
      if (held > 0 || at_end_) {
        if (held > 0 && rest[0] == '\n') ++begin_;
        after_carriage_return_ = false;
      } else if (!refill()) {
        return Result::kReadError;
      }
      continue;
    }

    const std::size_t window = std::min(held, kMaxTextLine + 1);
    const std::size_t at = find_line_end(rest, window);
    if (at < window) {
      line = {rest, at};
      std::size_t line_end = 1;
      if (rest[at] == '\r') {
        // Whether a LF follows is known now unless the CR is the last byte held.
        if (at + 1 == held) after_carriage_return_ = true;
        else if (rest[at + 1] == '\n') line_end = 2;
      }
      begin_ += at + line_end;
      return Result::kLine;
    }
    if (held > kMaxTextLine) return Result::kTooLong;
    if (at_end_) {
      if (held == 0) return Result::kEnd;
      line = {rest, held};
      begin_ = end_;
      return Result::kLine;
    }
    if (!refill()) return Result::kReadError;
  }
}

// Moves the bytes still held to the front and reads behind them. At most kMaxTextLine bytes are
// held when it is called, so there is always room.
bool TextLineReader::refill() {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const auto got = source_.read(buffer_.get() + end_, capacity_ - end_);
  if (!got) return false;
  if (*got == 0) {
    at_end_ = true;
    return true;
  }
  end_ += *got;
  return true;
}

bool decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out, std::uint8_t& sum) {
  if (pairs < 8) {
    int bad = 0;
    unsigned total = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
      const int high = digit_value(text[2 * k]);
      const int low = digit_value(text[2 * k + 1]);
      bad |= high | low;
      out[k] = static_cast<std::uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
      total += out[k];
    }
    sum = static_cast<std::uint8_t>(total);
    return bad >= 0;
  }
  const std::size_t characters = 2 * pairs;
  Chars16 bad{};
  Bytes8 sums{};
  Bytes8 bytes;
  std::size_t at = 0;
  for (; at + 16 <= characters; at += 16) {
    bad |= decode16(text + at, bytes);
    std::memcpy(out + at / 2, &bytes, sizeof bytes);
    sums += bytes;
  }
  if (at < characters) {
    // The last block ends with the text and overlaps the one before; both start on a pair. Its
    // bytes that the block before already counted are left out of the sum.
    const std::size_t from = characters - 16;
    bad |= decode16(text + from, bytes);
    std::memcpy(out + from / 2, &bytes, sizeof bytes);
    Bytes8 counted;
    std::memcpy(&counted, kNewLanes + 8 - (at - from) / 2, sizeof counted);
    sums += bytes & counted;
  }
  std::uint64_t lanes;
  std::memcpy(&lanes, &sums, sizeof lanes);
  // Lane pairs into 16-bit lanes, then all four into the top one.
  lanes = (lanes & 0x00FF00FF00FF00FF) + (lanes >> 8 & 0x00FF00FF00FF00FF);
  sum = static_cast<std::uint8_t>(lanes * 0x0001000100010001 >> 48);
  return none_set(bad);
}
