// Integer text in the forms of C's integer constants, as the command line's numbers are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of text when it is wholly a number: an optional sign, then "0x"/"0X" and hex
// digits, or a "0" and octal digits, or decimal digits; nothing before, between or after.
// nullopt for anything else ("", "0x", "08", " 1", "1d50", "8k"). The magnitude saturates just
// past the 32-bit range, so callers clamp or mask as they need.
std::optional<std::int64_t> parse_c_integer(std::string_view text);
