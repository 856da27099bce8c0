/*
 * Converts text between UTF-8 and Windows wide strings, and line ends to CR LF.
 */
#include "windows_text.h"

#include "utf16_text.h"

namespace wiremon {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideText(std::string_view text) {
  const std::u16string wide = utf16_from_utf8(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8Text(std::wstring_view text) {
  return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

std::string CrLfLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    // Expects bare "\n": "a\nb" grows from 3 to 4 characters, while "\r\n" would become "\r\r\n".
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

}  // namespace wiremon
