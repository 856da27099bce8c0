#include <windows.h>

#include "console.h"
#include "windows_text.h"

namespace {

// The standard handle `which` if the process has one that leads somewhere: a GUI program started
// from Explorer or an interactive console gets none.
HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  SetLastError(NO_ERROR);
  if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return nullptr;
  return handle;
}

// Why `text` could not be written whole to the standard handle `which`, "" when it was or the
// process has no such handle. A console gets UTF-16, anything else (a file, a pipe) UTF-8.
std::string Write(DWORD which, std::string_view text) {
  const HANDLE handle = StandardHandle(which);
  if (handle == nullptr) return {};
  const std::string lines = CrLfLines(text);
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideText(lines);
    DWORD written;
    if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
      return SystemErrorText(GetLastError());
    }
    return {};
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
      return SystemErrorText(GetLastError());
    }
    if (written == 0) return SystemErrorText(ERROR_DISK_FULL);
    rest.remove_prefix(written);
  }
  return {};
}

}  // namespace

void UseParentConsole() {
  const bool output = StandardHandle(STD_OUTPUT_HANDLE) != nullptr;
  const bool error = StandardHandle(STD_ERROR_HANDLE) != nullptr;
  if (output && error) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // none, or already attached
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  // The handle lives as long as the process.
  if (!output) SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (!error) SetStdHandle(STD_ERROR_HANDLE, console);
}

std::string WriteStandardOutput(std::string_view text) { return Write(STD_OUTPUT_HANDLE, text); }

std::string WriteStandardError(std::string_view text) { return Write(STD_ERROR_HANDLE, text); }

std::string WriteEnding(std::string_view text, Ending ending) {
  UseParentConsole();
  const DWORD which = ending == Ending::kAnswer ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  if (StandardHandle(which) != nullptr) return Write(which, text);
  std::string_view shown = text;
  if (shown.ends_with('\n')) shown.remove_suffix(1);
  const UINT icon = ending == Ending::kAnswer ? MB_ICONINFORMATION : MB_ICONERROR;
  if (MessageBoxW(nullptr, WideText(shown).c_str(), L"wiremon", MB_OK | icon | MB_SETFOREGROUND) ==
      0) {
    return SystemErrorText(GetLastError());
  }
  return {};
}

std::size_t StandardErrorColumns() {
  const HANDLE handle = StandardHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (handle == nullptr || !GetConsoleMode(handle, &mode)) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 80;
  const SHORT columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}
