/*
 * Opens files by their wide names and words Win32 error codes, so the code open_for_reading stores
 * can go straight to file_error_text.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "native_names.h"
#include "windows_arguments.h"
#include "windows_paths.h"
#include "windows_text.h"

std::vector<std::string> program_arguments(int, char**) { return windows_arguments(); }

int open_for_reading(const std::string& path, int& error) {
  const std::wstring name = long_path(WideText(path));
  // An empty result counts as failure, and its reason is read before another call can replace it.
  if (name.empty()) {
    error = static_cast<int>(GetLastError());
    return -1;
  }
  // Binary mode keeps the C runtime from turning CR LF into LF or ending the file at a Ctrl-Z
  // byte.
  const int fd = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY);
  // The C runtime keeps the system's own code beside the errno it maps it to.
  error = fd < 0 ? static_cast<int>(_doserrno) : 0;
  return fd;
}

std::string file_error_text(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return "Another program holds the file";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_DIRECTORY: return "Is a directory";
    case ERROR_INVALID_NAME: return "Invalid file name";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
  }
  char text[256];
  // Codes without a fixed wording above get the system's English text, whose closing full stop and
  // line end are then trimmed.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  // Also reached when Windows has no such text or it does not fit the buffer, since the length is
  // then 0.
  if (length == 0) return "Windows error " + std::to_string(code);
  return std::string(text, length);
}

std::string name_as_resolved(const std::string& name) {
  if (name.starts_with("\\\\?\\")) return name;
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t kept = name.find_last_not_of(". ");
  // For "dir\.." the last character kept would be the backslash at 3, before start at 4, so the
  // name stays whole; "dir\fw." has kept 5 and becomes "dir\fw".
  if (kept == std::string::npos || kept < start) return name;
  return name.substr(0, kept + 1);
}
