// Starts a program as Explorer, a shortcut or Run does (no console, no standard handles), waits
// for it to show a message box or to end, and prints what a user saw, in UTF-8:
//   box CAPTION              the message box's caption, then its text line by line
//   | LINE
//   exit CODE                the program's exit code, once the box was answered with OK
// or "exit CODE" alone when it ended without a box. Exit code 1 when the program cannot start.
// Usage: without_console PROGRAM [ARGUMENT...]   (arguments are passed as they are, unquoted)

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A dialog window (a message box) of process `id`, or none.
HWND DialogOf(DWORD id) {
  struct Search {
    DWORD id;
    HWND found;
  } search{id, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        wchar_t name[16];
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.id || !IsWindowVisible(window) || !GetClassNameW(window, name, 16) ||
            std::wstring(name) != L"#32770") {
          return TRUE;
        }
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** const argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fprintf(stderr, "usage: without_console PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  std::wstring command_line = L"\"" + std::wstring(argv[1]) + L"\"";
  for (int i = 2; i < argc; ++i) command_line += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three none, as Explorer hands them
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                      nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "without_console: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  // The program either shows its box or ends; no time limit here (ctest has one).
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    const HWND box = DialogOf(process.dwProcessId);
    if (box == nullptr) continue;
    std::printf("box %s\n", Utf8(WindowText(box)).c_str());
    // A message box's text is its static control 0xFFFF.
    const std::string text = Utf8(WindowText(GetDlgItem(box, 0xFFFF)));
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("| %s\n", line.c_str());
      start = end + 1;
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    break;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit %lu\n", code);
  CloseHandle(process.hProcess);
  return 0;
}
