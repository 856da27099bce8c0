// Pairs of hexadecimal digits into bytes, 16 or 32 characters at a time: the one home of the
// decoding that the HEX reader's hot path inlines (see decode_hex_pairs in hex_text.h for the
// contract) and of the table of digit values.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// On a function that inlines decode_pairs: it is built twice, once with 32-byte vector
// instructions, and the program takes the version the processor runs as it starts (x86-64 ELF
// systems; elsewhere one version).
#if defined(__x86_64__) && defined(__ELF__)
#define KORVO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVO_VECTOR_CLONES
#endif
#define KORVO_ALWAYS_INLINE inline __attribute__((always_inline))

namespace hex_digits {

// Sixteen characters at a time (vector registers where the target has them).
using Chars16 = unsigned char __attribute__((vector_size(16)));
using Signed16 = signed char __attribute__((vector_size(16)));
using Pairs8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = unsigned char __attribute__((vector_size(8)));

KORVO_ALWAYS_INLINE Chars16 load16(const char* text) {
  Chars16 c;
  std::memcpy(&c, text, sizeof c);
  return c;
}

KORVO_ALWAYS_INLINE bool none_set(Chars16 mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Lanes where first <= c < first + n, as one signed comparison: c - first, shifted down by 128,
// is below n - 128 exactly there.
KORVO_ALWAYS_INLINE Chars16 within(Chars16 c, unsigned char first, signed char n) {
  const auto shifted = reinterpret_cast<Signed16>(c + static_cast<unsigned char>(0x80 - first));
  return reinterpret_cast<Chars16>(shifted < static_cast<signed char>(n - 128));
}

// Converts the 16 characters at text, as 8 pairs of digits, into 8 bytes. Returns a mask that is
// nonzero in the lanes of characters that are not digits.
KORVO_ALWAYS_INLINE Chars16 decode16(const char* text, Bytes8& bytes) {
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
inline constexpr unsigned char kNewLanes[16] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Value of each digit character, -1 for every other byte.
inline constexpr auto kDigitValue = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  return table;
}();

KORVO_ALWAYS_INLINE int digit_value(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

// Records of 16 data bytes and more: 32 characters at a time, two vector registers' worth where
// the target has only 16-byte ones, one where it has 32-byte ones.

using Chars32 = unsigned char __attribute__((vector_size(32)));
using Signed32 = signed char __attribute__((vector_size(32)));
using Pairs16 = std::uint16_t __attribute__((vector_size(32)));
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// From offset 16 - k on, 16 lanes of which the first k are 0 and the others all ones (k <= 16).
inline constexpr unsigned char kNewLanes16[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The constants of decode32, built once: a loop that decodes takes them before it starts, as
// GCC otherwise builds every one of them anew in every round (they cost as much as the decoding).
struct Decode32Constants {
  Chars32 to_digits = Chars32{} + static_cast<unsigned char>(0x80 - '0');
  Chars32 digit_bound = Chars32{} + static_cast<unsigned char>(10 - 128);
  Chars32 case_bit = Chars32{} + 0x20;
  Chars32 to_letters = Chars32{} + static_cast<unsigned char>(0x80 - 'a');
  Chars32 letter_bound = Chars32{} + static_cast<unsigned char>(6 - 128);
  Chars32 low_nibble = Chars32{} + 0x0F;
  Chars32 letter_add = Chars32{} + 9;
  Pairs16 low_byte = Pairs16{} + 0xFF;

  // Trap: the empty asm hides the values from the optimiser, so it keeps them where they are
  // instead of folding them back into every use.
  KORVO_ALWAYS_INLINE Decode32Constants& kept() {
    asm("" : "+m"(*this));
    return *this;
  }
};

// decode16 for 32 characters: 16 bytes, and nonzero lanes added to bad where a character is no
// digit. (By reference: a 32-byte vector as a value would change the calling convention.)
KORVO_ALWAYS_INLINE void decode32(const char* text, Bytes16& bytes, Chars32& bad,
                                  const Decode32Constants& k = Decode32Constants{}) {
  Chars32 c;
  std::memcpy(&c, text, sizeof c);
  // As within(): c - first, shifted down by 128, is below n - 128 exactly in the range.
  const auto digit_shifted = reinterpret_cast<Signed32>(c + k.to_digits);
  const auto letter_shifted = reinterpret_cast<Signed32>((c | k.case_bit) + k.to_letters);
  const auto digit =
      reinterpret_cast<Chars32>(digit_shifted < reinterpret_cast<Signed32>(k.digit_bound));
  const auto letter =
      reinterpret_cast<Chars32>(letter_shifted < reinterpret_cast<Signed32>(k.letter_bound));
  const Chars32 nibbles = (c & k.low_nibble) + (letter & k.letter_add);
  const auto pairs = reinterpret_cast<Pairs16>(nibbles);
  Pairs16 value;
  if constexpr (std::endian::native == std::endian::little) {
    value = (pairs & k.low_byte) << 4 | pairs >> 8;
  } else {
    value = pairs >> 8 << 4 | (pairs & k.low_byte);
  }
  bytes = __builtin_convertvector(value, Bytes16);
  bad |= ~(digit | letter);
}

// The sum of the 16 lanes modulo 256.
KORVO_ALWAYS_INLINE std::uint8_t lane_sum(Bytes16 bytes) {
  std::uint64_t lanes[2];
  std::memcpy(lanes, &bytes, sizeof lanes);
  // Lane pairs into 16-bit lanes, then all four into the top one.
  const std::uint64_t total =
      (lanes[0] & 0x00FF00FF00FF00FF) + (lanes[0] >> 8 & 0x00FF00FF00FF00FF) +
      (lanes[1] & 0x00FF00FF00FF00FF) + (lanes[1] >> 8 & 0x00FF00FF00FF00FF);
  return static_cast<std::uint8_t>(total * 0x0001000100010001 >> 48);
}

// The same, kept in vector registers: halves added onto each other, four times.
KORVO_ALWAYS_INLINE std::uint8_t lane_sum_in_register(Bytes16 bytes) {
  bytes += __builtin_shufflevector(bytes, bytes, 8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13,
                                   14, 15);
  bytes += __builtin_shufflevector(bytes, bytes, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
  bytes += __builtin_shufflevector(bytes, bytes, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3);
  bytes += __builtin_shufflevector(bytes, bytes, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  return bytes[0];
}

KORVO_ALWAYS_INLINE bool none_set(const Chars32& mask) {
  Chars16 halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return none_set(halves[0] | halves[1]);
}

// decode_hex_pairs for pairs >= 16.
KORVO_ALWAYS_INLINE bool decode_long(const char* text, std::size_t pairs, std::uint8_t* out,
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
  sum = lane_sum(sums);
  return none_set(bad);
}

// decode_hex_pairs, inlined where it is called.
KORVO_ALWAYS_INLINE bool decode_pairs(const char* text, std::size_t pairs, std::uint8_t* out,
                                      std::uint8_t& sum) {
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

}  // namespace hex_digits
