/*
 * Adapts the UTF-16 converters to wchar_t strings by copying unit for unit, and prepares system
 * messages and line ends for Windows calls.
 */
#include "windows_text.h"

#include <windows.h>

#include "utf16_text.h"

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideText(std::string_view text) {
  const std::u16string wide = utf16_from_utf8(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Utf8Text(std::wstring_view text) {
  return utf8_from_utf16(std::u16string(text.begin(), text.end()));
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // No insert arguments are passed, so IGNORE_INSERTS is needed to leave marks such as %1
  // unexpanded.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  // message has its own copy by now; after a failed call text is still null, which LocalFree
  // accepts.
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(code);
  return Utf8Text(message);
}

std::string CrLfLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    // Expects bare \n in the input: an existing \r\n comes out as \r\r\n.
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}
