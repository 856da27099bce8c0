#include "common_lines_avx2.h"

#ifdef KORVO_COMMON_LINES_AVX2

#include <immintrin.h>

#include <cstring>

// Built for processors with AVX2, and called only on one.
#define KORVO_AVX2 __attribute__((target("avx2")))

namespace {

struct DigitConstants {
  __m256i zero_char, case_bit, letter_a, ten, digit_over, letter_over, pair_weights;
};

// Nibble pairs of the 32 characters at `at` into 16-bit lanes; the high bit of a lane of bad is
// set where a character is no digit.
KORVO_AVX2 inline __attribute__((always_inline)) __m256i decode(const char* at,
                                                                const DigitConstants& k,
                                                                __m256i& bad) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i digit = _mm256_sub_epi8(c, k.zero_char);
  const __m256i letter = _mm256_sub_epi8(_mm256_or_si256(c, k.case_bit), k.letter_a);
  bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_adds_epu8(digit, k.digit_over),
                                              _mm256_adds_epu8(letter, k.letter_over)));
  // For a digit, letter + 10 is above 0xC0; for a letter, digit is above 16.
  const __m256i nibbles = _mm256_min_epu8(digit, _mm256_add_epi8(letter, k.ten));
  return _mm256_maddubs_epi16(nibbles, k.pair_weights);
}

}  // namespace

bool common_lines_avx2_available() { return __builtin_cpu_supports("avx2"); }

KORVO_AVX2 std::size_t take_common_lines_avx2(const char* text, std::size_t n,
                                              const CommonLineTarget& target, std::size_t& lines) {
  // The line: ':' at 0, then 42 digits (count 10, address, type 00, 16 data bytes, checksum),
  // its line end at 43. Characters 1 to 32 (bytes 0 to 15) and 11 to 42 (bytes 5 to 20) are
  // decoded as two blocks of 32.
  constexpr std::size_t kLength = 43;
  // ":10", the four address characters left out, "00" (character 8 is checked on its own).
  constexpr std::uint64_t kHeadMask = 0xFF00'0000'00FF'FFFF;
  constexpr std::uint64_t kHead = 0x3000'0000'0030'313A;

  __m256i zero_char = _mm256_set1_epi8('0');
  __m256i case_bit = _mm256_set1_epi8(0x20);
  __m256i letter_a = _mm256_set1_epi8('a');
  __m256i ten = _mm256_set1_epi8(10);
  // Saturating adds that reach 128 exactly where c - '0' > 9, and where (c | 0x20) - 'a' > 5.
  __m256i digit_over = _mm256_set1_epi8(128 - 10);
  __m256i letter_over = _mm256_set1_epi8(128 - 6);
  // Trap: hidden from the optimiser, so that it keeps them in registers instead of building
  // each one anew in every round of the loop (which cost a tenth of the time).
  asm(""
      : "+x"(zero_char), "+x"(case_bit), "+x"(letter_a), "+x"(ten), "+x"(digit_over),
        "+x"(letter_over));
  // pair_weights: each pair of nibbles as high * 16 + low, in a 16-bit lane.
  const DigitConstants constants{
      zero_char, case_bit, letter_a, ten, digit_over, letter_over, _mm256_set1_epi16(0x0110)};
  // After packing the two blocks, lanes hold bytes 0-7, 5-12 | 8-15, 13-20: the checksum counts
  // 0-7, 8-15 and 16-20.
  const __m256i summed =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0,  //
                       -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, -1, -1, -1, -1, -1);
  const __m128i ones = _mm_set1_epi8(1);

  std::uint8_t* const data = target.data;
  std::uint8_t* const present = target.present;
  const std::uint64_t size = target.size;
  const std::uint64_t base = target.base;
  const char* line = text;
  const char* const end = text + n;
  std::size_t taken_lines = 0;
  while (end - line >= static_cast<std::ptrdiff_t>(kLength + 2)) {
    std::uint64_t head;
    std::memcpy(&head, line, sizeof head);
    if ((head & kHeadMask) != kHead || line[8] != '0') break;
    std::size_t length;
    if (line[kLength] == '\n') length = kLength + 1;
    else if (line[kLength] == '\r' && line[kLength + 1] == '\n') length = kLength + 2;
    else break;

    __m256i bad = _mm256_setzero_si256();
    const __m256i front = decode(line + 1, constants, bad);
    const __m256i back = decode(line + 11, constants, bad);
    if (_mm256_movemask_epi8(bad) != 0) break;
    const __m256i packed = _mm256_packus_epi16(front, back);
    const __m256i sums = _mm256_sad_epu8(_mm256_and_si256(packed, summed), _mm256_setzero_si256());
    const __m128i half_sums =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const __m128i total = _mm_add_epi64(half_sums, _mm_unpackhi_epi64(half_sums, half_sums));
    if ((_mm_cvtsi128_si32(total) & 0xFF) != 0) break;

    // Bytes 0-3 of the first lane: count, address high, address low, type.
    const auto first =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(packed)));
    const std::uint64_t start = base + (__builtin_bswap32(first) >> 8 & 0xFFFF);
    if (start + 16 > size) break;
    // Bytes 0-15, then 13-20 (from the second block, whose bytes 16-19 end the data).
    const __m256i ordered = _mm256_permute4x64_epi64(packed, 0b01'11'10'00);
    const __m128i low = _mm256_castsi256_si128(ordered);
    const __m128i high = _mm256_extracti128_si256(ordered, 1);
    const __m128i bytes = _mm_alignr_epi8(_mm_srli_si128(high, 3), low, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + start), bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(present + start), ones);
    line += length;
    ++taken_lines;
  }
  lines += taken_lines;
  return static_cast<std::size_t>(line - text);
}

#endif
