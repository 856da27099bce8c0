#pragma once
// Text as Windows calls take it: UTF-16 from and to UTF-8 by the rule of utf16_text.h, which
// imgpack shares (a byte that starts no well-formed UTF-8 sequence becomes U+FFFD; an unpaired
// surrogate travels as its own three bytes), and lines ending in CR LF.

#include <string>
#include <string_view>

std::wstring WideText(std::string_view text);
std::string Utf8Text(std::wstring_view text);

// The system's text for the error `code` (GetLastError), without its line end and final period.
std::string SystemErrorText(unsigned long code);

// `text` with every "\n" made "\r\n".
std::string CrLfLines(std::string_view text);
