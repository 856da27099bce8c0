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
    : source_(source), capacity_(0), data_(nullptr) {
  const std::string_view whole = source.in_memory();
  if (!whole.empty()) {
    data_ = whole.data();
    end_ = whole.size();
    at_end_ = true;
    return;
  }
  capacity_ = std::max(buffer_size, kMaxTextLine + 1);
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  data_ = buffer_.get();
}

TextLineReader::Result TextLineReader::next(std::string_view& line) {
  for (;;) {
    const char* const rest = data_ + begin_;
    const std::size_t held = end_ - begin_;
    if (at_start_) {
      const std::size_t seen = std::min(held, sizeof kByteOrderMark);
      if (std::memcmp(rest, kByteOrderMark, seen) != 0) {
        at_start_ = false;
      } else if (seen == sizeof kByteOrderMark) {
        begin_ += seen;
        at_start_ = false;
      } else if (at_end_) {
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
      forget_behind();  // what lies before this line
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

void TextLineReader::forget_behind() {
  // Steps as large as held() hands out: a few calls for a large file.
  if (buffer_ || begin_ - forgotten_ < kHeldAtOnce) return;
  forgotten_ = begin_;
  source_.forget_in_memory(forgotten_);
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

namespace {

// Records of 16 data bytes and more: 32 characters at a time, two vector registers' worth where
// the target has only 16-byte ones, one where it has 32-byte ones (chosen as the program starts,
// on x86-64 ELF systems).
#if defined(__x86_64__) && defined(__ELF__)
#define KORVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVO_VECTOR_CLONES
#endif

using Chars32 = unsigned char __attribute__((vector_size(32)));
using Signed32 = signed char __attribute__((vector_size(32)));
using Pairs16 = std::uint16_t __attribute__((vector_size(32)));
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// From offset 16 - k on, 16 lanes of which the first k are 0 and the others all ones (k <= 16).
constexpr unsigned char kNewLanes16[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// decode16 for 32 characters: 16 bytes, and nonzero lanes added to bad where a character is no
// digit. (By reference: a 32-byte vector as a value would change the calling convention.)
inline __attribute__((always_inline)) void decode32(const char* text, Bytes16& bytes,
                                                    Chars32& bad) {
  Chars32 c;
  std::memcpy(&c, text, sizeof c);
  // As within(): c - first, shifted down by 128, is below n - 128 exactly in the range.
  const auto digit_shifted = reinterpret_cast<Signed32>(c + static_cast<unsigned char>(0x80 - '0'));
  const auto letter_shifted =
      reinterpret_cast<Signed32>((c | 0x20) + static_cast<unsigned char>(0x80 - 'a'));
  const auto digit = reinterpret_cast<Chars32>(digit_shifted < static_cast<signed char>(10 - 128));
  const auto letter = reinterpret_cast<Chars32>(letter_shifted < static_cast<signed char>(6 - 128));
  const Chars32 nibbles = (c & 0x0F) + (letter & 9);
  const auto pairs = reinterpret_cast<Pairs16>(nibbles);
  Pairs16 value;
  if constexpr (std::endian::native == std::endian::little) {
    value = (pairs & 0xFF) << 4 | pairs >> 8;
  } else {
    value = pairs >> 8 << 4 | (pairs & 0xFF);
  }
  bytes = __builtin_convertvector(value, Bytes16);
  bad |= ~(digit | letter);
}

// decode_hex_pairs for pairs >= 16.
KORVO_VECTOR_CLONES bool decode_long(const char* text, std::size_t pairs, std::uint8_t* out,
                                     std::uint8_t& sum) {
  const std::size_t characters = 2 * pairs;
  Chars32 bad{};
  Bytes16 sums{};
  Bytes16 bytes;
  std::size_t at = 0;
  for (; at + 32 <= characters; at += 32) {
    decode32(text + at, bytes, bad);
    std::memcpy(out + at / 2, &bytes, sizeof bytes);
    sums += bytes;
  }
  if (at < characters) {
    // As in decode_hex_pairs: the last block ends with the text, overlapping the one before.
    const std::size_t from = characters - 32;
    decode32(text + from, bytes, bad);
    std::memcpy(out + from / 2, &bytes, sizeof bytes);
    Bytes16 counted;
    std::memcpy(&counted, kNewLanes16 + 16 - (at - from) / 2, sizeof counted);
    sums += bytes & counted;
  }
  std::uint64_t lanes[2];
  std::memcpy(lanes, &sums, sizeof lanes);
  std::uint64_t total = (lanes[0] & 0x00FF00FF00FF00FF) + (lanes[0] >> 8 & 0x00FF00FF00FF00FF) +
                        (lanes[1] & 0x00FF00FF00FF00FF) + (lanes[1] >> 8 & 0x00FF00FF00FF00FF);
  sum = static_cast<std::uint8_t>(total * 0x0001000100010001 >> 48);
  std::uint64_t masks[4];
  std::memcpy(masks, &bad, sizeof masks);
  return (masks[0] | masks[1] | masks[2] | masks[3]) == 0;
}

}  // namespace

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
  if (pairs >= 16) return decode_long(text, pairs, out, sum);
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
