// Text converted between UTF-16 (Windows' names) and UTF-8 (the names everywhere inside imgpack).
// Both directions keep every UTF-16 sequence: Windows allows file names with an unpaired
// surrogate, which travels as its own three-byte sequence (the generalised UTF-8 known as WTF-8)
// instead of being replaced, so such a name still reaches the file it names.
#pragma once

#include <string>
#include <string_view>

std::string utf8_from_utf16(std::u16string_view text);

// Undoes utf8_from_utf16. Each byte that starts no well-formed sequence (a stray continuation
// byte, an overlong or cut-off sequence, a value beyond U+10FFFF) becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);
