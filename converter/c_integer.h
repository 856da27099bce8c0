// Integer text read the way C's strtol reads it, as the command line's numbers are.
#pragma once

#include <cstdint>
#include <string_view>

// Leading white space is skipped and a sign accepted. Base 16 skips a "0x"/"0X" that a hex digit
// follows; base 0 picks 16 for that prefix, 8 for a leading "0" and 10 otherwise. Conversion stops
// at the first character that does not fit; no digits give 0. The magnitude saturates just past
// the 32-bit range, so callers clamp or mask as they need.
std::int64_t parse_c_integer(std::string_view text, int base);
