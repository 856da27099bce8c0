#include "hex_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "hex_digits.h"

namespace {

using hex_digits::Chars16;
using hex_digits::load16;

constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};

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
    if (held > kMaxTextLine) {
      line = {rest, window};
      return Result::kTooLong;
    }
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

KORVO_VECTOR_CLONES bool decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out,
                                          std::uint8_t& sum) {
  return hex_digits::decode_pairs(text, pairs, out, sum);
}
