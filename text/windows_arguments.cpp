/*
 * Reads the process's own command line and returns its arguments as UTF-8.
 */
#include "windows_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "utf16_text.h"

std::vector<std::string> windows_arguments() {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr) return result;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument = arguments[i];
    result.push_back(utf8_from_utf16(std::u16string(argument.begin(), argument.end())));
  }
  // One block holds the pointers and the strings, so it is freed only after the last conversion.
  LocalFree(arguments);
  return result;
}
