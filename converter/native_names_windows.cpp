#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "native_names.h"
#include "utf16_text.h"
#include "windows_paths.h"

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr) return result;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument = arguments[i];
    result.push_back(utf8_from_utf16(std::u16string(argument.begin(), argument.end())));
  }
  LocalFree(arguments);
  return result;
}

int open_for_reading(const std::string& path) {
  const std::wstring name = long_path(wide_name(path));
  return name.empty() ? -1 : ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY);
}

std::string name_as_resolved(const std::string& name) {
  if (name.starts_with("\\\\?\\")) return name;
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t kept = name.find_last_not_of(". ");
  if (kept == std::string::npos || kept < start) return name;
  return name.substr(0, kept + 1);
}
