/*
 * Resolves a name fully, then chooses a prefix by the shape of the result.
 */
#include "windows_paths.h"

#include <windows.h>

std::wstring long_path(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  // size counts the terminating null and length does not (5 and 4 for C:\a), so length >= size
  // means the path outgrew the buffer.
  if (length == 0 || length >= size) return {};
  full.resize(length);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\") && full.size() > 2 && full[2] != L'?' && full[2] != L'.') {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return name;
}
