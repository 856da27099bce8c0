#include <windows.h>

#include "log_file.h"
#include "windows_text.h"

namespace wiremon {
namespace {

// The system's text for `code`, without its line end.
std::string ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "Windows error " + std::to_string(code);
  return Utf8Text(message);
}

}  // namespace

struct LogFile::Handle {
  HANDLE file;
};

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string& error) {
  // Append-only access: Windows puts every write at the end of the file, whoever else appends.
  const HANDLE file = CreateFileW(WideText(path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": " + ErrorText(GetLastError());
    return nullptr;
  }
  // A file whose size cannot be told is taken as not empty: a header in the middle is worse
  // than none.
  LARGE_INTEGER size{};
  const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
  return std::unique_ptr<LogFile>(new LogFile(path, std::make_unique<Handle>(file), empty));
}

LogFile::LogFile(std::string path, std::unique_ptr<Handle> handle, bool was_empty)
    : path_(std::move(path)), handle_(std::move(handle)), was_empty_(was_empty) {}

LogFile::~LogFile() { CloseHandle(handle_->file); }

bool LogFile::Append(std::string_view text) {
  const std::string lines = CrLfLines(text);
  // One WriteFile takes the lines whole; only a full disk or a quota makes it short, and then the
  // write of the rest tells which.
  std::string_view rest = lines;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle_->file, rest.data(), static_cast<DWORD>(rest.size()), &written,
                   nullptr)) {
      failure_ = path_ + ": " + ErrorText(GetLastError());
      return false;
    }
    if (written == 0) {
      failure_ = path_ + ": " + ErrorText(ERROR_DISK_FULL);
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace wiremon
