// The text layer under the Intel HEX reader: lines out of a byte source, and pairs of hexadecimal
// digits into bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "byte_source.h"

namespace imgpack {

// Characters a line may hold, its line end not counted.
inline constexpr std::size_t kMaxTextLine = 1024;

// Splits the bytes of a source into lines.
// - A line ends at LF, at CR LF, or at a CR not followed by LF; the line end is not part of the
//   line. The last line needs no line end.
// - Every other byte, 0x1A included, is a character of its line.
// - A UTF-8 byte-order mark (EF BB BF) at the very start of the source is skipped.
// - A line of more than kMaxTextLine characters is not handed out: next() reports kTooLong
//   instead, once it has seen kMaxTextLine + 1 characters without a line end.
// Reading is lazy: the source is asked for more only when the bytes held do not yet decide the
// next line, so nothing past the line that the caller last asked for is waited for, except the
// first bytes of the source (to see whether they are a byte-order mark) and, after a line that
// ended at CR, one byte to see whether it is the LF of a CR LF. Memory is the buffer alone, however
// long the source.
class TextLineReader {
 public:
  enum class Result { kLine, kEnd, kTooLong, kReadError };

  // The buffer holds buffer_size bytes, raised to kMaxTextLine + 1 when smaller.
  TextLineReader(ByteSource& source, std::size_t buffer_size);

  // On kLine, line views the line's characters, and on kTooLong the first kMaxTextLine + 1 of
  // them; the view stays valid until the next call. After kEnd, kTooLong or kReadError the
  // reader is done.
  Result next(std::string_view& line);

 private:
  bool refill();

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;               // first byte not yet handed out
  std::size_t end_ = 0;                 // one past the last byte held
  bool at_end_ = false;                 // the source is exhausted
  bool at_start_ = true;                // the byte-order mark is still to be looked for
  bool after_carriage_return_ = false;  // a LF next belongs to the previous line end
};

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte.
int hex_digit_value(char c);

// Converts the 2 × pairs characters at text into pairs bytes at out, the first character of each
// pair the high digit, and sets sum to the sum of those bytes modulo 256 (what a record's checksum
// is tested by). Digits are 0-9, a-f and A-F. Returns false when any of the characters is not a
// digit; out and sum then hold rubbish. Reads exactly 2 × pairs characters and writes exactly
// pairs bytes.
bool decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out, std::uint8_t& sum);

}  // namespace imgpack
