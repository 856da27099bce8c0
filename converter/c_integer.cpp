/*
 * Picks the base from the prefix, then adds up the digits, giving up at the first character
 * outside that base.
 */
#include "c_integer.h"

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::optional<std::int64_t> parse_c_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '0') {
    // The 0 stays in the text, so a lone "0" still has a digit to parse.
    base = 8;
  }
  if (text.empty()) return std::nullopt;
  // Capping after each digit keeps value * base + d near 2^37 at most, so long input can't
  // overflow.
  constexpr std::int64_t kSaturate = std::int64_t{1} << 33;
  std::int64_t value = 0;
  for (const char c : text) {
    const int d = digit_value(c);
    if (d >= base) return std::nullopt;
    value = value * base + d;
    if (value > kSaturate) value = kSaturate;
  }
  return negative ? -value : value;
}
