// The output file on Windows: UTF-16 names, full paths in the form without a length limit, and
// ReplaceFileW for an existing file, which keeps what the volume holds of it (security
// descriptor, creation time, short name, streams).
#include <windows.h>

#include <algorithm>

#include "output_file.h"
#include "temporary_names.h"
#include "windows_paths.h"
#include "windows_text.h"

namespace {

// What a replaced file's attributes hand on to the new one, set when the temporary file is made:
// Wine's ReplaceFileW drops them. A written file is marked for backup, whatever the old one was.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Device names (NUL, CON, COM1) have no file status on Windows; only an open handle tells them
// from files.
bool is_device(const std::wstring& name) {
  const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return device;
}

// The path an open file is reached by, symbolic links followed; empty when the system can't say.
std::wstring final_path(HANDLE file) {
  const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (size == 0) return {};
  std::wstring path(size, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, path.data(), size, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= size) return {};
  path.resize(length);
  return path;
}

// A new file in the folder of target (a full path); its name goes to created. On failure the
// last error is left in error.
HANDLE create_file_beside(const std::wstring& target, DWORD attributes, std::wstring& created,
                          DWORD& error) {
  const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
  TemporaryNames names;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string name = names.next();
    std::wstring candidate = folder + std::wstring(name.begin(), name.end());
    const HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      created = std::move(candidate);
      return file;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), ask, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Puts the written temporary file in the target's place; both are full paths, as Wine's
// ReplaceFileW needs them.
bool move_into_place(const std::wstring& target, const std::wstring& temporary) {
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return true;
    }
    // Only this failure has renamed the replaced file away: its name is free for the new one.
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return false;
  }
  return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

bool names_standard_output(const std::string&) { return false; }

OutputFile::~OutputFile() {
  if (handle_ != nullptr) CloseHandle(handle_);
  if (!wide_temporary_.empty()) DeleteFileW(wide_temporary_.c_str());
}

bool OutputFile::create(const std::string& path) {
  SetLastError(ERROR_SUCCESS);
  if (open_target(path)) return true;
  const DWORD error = GetLastError();
  error_ = static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_INVALID_NAME);
  return false;
}

bool OutputFile::commit(std::string_view bytes) {
  SetLastError(ERROR_SUCCESS);
  if (write_and_place(bytes)) return true;
  const DWORD error = GetLastError();
  error_ = static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
  return false;
}

bool OutputFile::open_target(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::wstring name = WideText(path);
  if (is_device(name)) {
    mode_ = Mode::Direct;
    const HANDLE device = CreateFileW(name.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    handle_ = device;
    return true;
  }

  wide_target_ = long_path(name);
  if (wide_target_.empty()) return false;
  const DWORD found = GetFileAttributesW(wide_target_.c_str());
  if (found == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }

  mode_ = Mode::Replace;
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  HANDLE existing = INVALID_HANDLE_VALUE;
  if (found != INVALID_FILE_ATTRIBUTES) {
    // Opened through any symbolic link, so that a link is followed (a dangling one fails here).
    existing = CreateFileW(wide_target_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(existing, &info)) {
      const DWORD error = GetLastError();
      CloseHandle(existing);
      SetLastError(error);
      return false;
    }
    attributes |= info.dwFileAttributes & kKeptAttributes;
    if (std::wstring followed = final_path(existing); !followed.empty()) {
      wide_target_ = std::move(followed);
    }
  }

  DWORD error = 0;
  const HANDLE temporary = create_file_beside(wide_target_, attributes, wide_temporary_, error);
  if (temporary != INVALID_HANDLE_VALUE) {
    if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
    handle_ = temporary;
    return true;
  }
  if (existing == INVALID_HANDLE_VALUE) return false;
  if (error != ERROR_ACCESS_DENIED) {
    CloseHandle(existing);
    SetLastError(error);
    return false;
  }
  mode_ = Mode::InPlace;
  handle_ = existing;
  return true;
}

bool OutputFile::write_and_place(std::string_view bytes) {
  bool written = write_all(handle_, bytes);
  if (mode_ == Mode::InPlace) written = written && SetEndOfFile(handle_);
  const DWORD write_error = GetLastError();
  const bool closed = CloseHandle(handle_);
  handle_ = nullptr;
  if (!written) SetLastError(write_error);
  if (!written || !closed) return false;
  if (mode_ != Mode::Replace) return true;
  if (!move_into_place(wide_target_, wide_temporary_)) return false;
  wide_temporary_.clear();
  return true;
}
