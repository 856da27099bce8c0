#include <windows.h>

#include "console.h"
#include "windows_text.h"

namespace wiremon {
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

void Write(DWORD which, std::string_view text) {
  const HANDLE handle = StandardHandle(which);
  if (handle == nullptr) return;
  const std::string lines = CrLfLines(text);
  DWORD mode;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideText(lines);
    DWORD written;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

}  // namespace

void UseParentConsole() {
  const bool output = StandardHandle(STD_OUTPUT_HANDLE) != nullptr;
  const bool error = StandardHandle(STD_ERROR_HANDLE) != nullptr;
  if (output && error) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // none, or already attached
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  // The handle lives as long as the process.
  if (!output) SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (!error) SetStdHandle(STD_ERROR_HANDLE, console);
}

void WriteStandardOutput(std::string_view text) { Write(STD_OUTPUT_HANDLE, text); }

void WriteStandardError(std::string_view text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace wiremon
