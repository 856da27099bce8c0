#include "hex_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace imgpack {

namespace {

constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};

// Value of each digit character, -1 for every other byte.
constexpr auto kDigitValue = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
  return table;
}();

// Offset of the first CR or LF among the n bytes at text, or n.
std::size_t find_line_end(const char* text, std::size_t n) {
  return static_cast<std::size_t>(
      std::find_if(text, text + n, [](char c) { return c == '\n' || c == '\r'; }) - text);
}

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

int hex_digit_value(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

bool decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out, std::uint8_t& sum) {
  int bad = 0;
  unsigned total = 0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const int high = hex_digit_value(text[2 * k]);
    const int low = hex_digit_value(text[2 * k + 1]);
    bad |= high | low;
    out[k] = static_cast<std::uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
    total += out[k];
  }
  sum = static_cast<std::uint8_t>(total);
  return bad >= 0;
}

}  // namespace imgpack
