#include <windows.h>

#include <optional>

#include "log_file.h"
#include "windows_paths.h"
#include "windows_text.h"

namespace wiremon {
namespace {

// A handle appending to the file `name`, created if missing; INVALID_HANDLE_VALUE, with the
// error for GetLastError, when there is none. Append-only access (no FILE_WRITE_DATA): Windows
// puts every write at the end of the file, whoever else appends. Readable where the file allows,
// so that its last byte can be checked and the header decided under a lock.
HANDLE OpenAppending(const std::wstring& name) {
  HANDLE file = INVALID_HANDLE_VALUE;
  for (const DWORD access : {DWORD{FILE_APPEND_DATA | FILE_READ_DATA}, DWORD{FILE_APPEND_DATA}}) {
    file = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  return file;
}

// True when `file` is the file that `name` names now.
bool NamesFile(const std::wstring& name, HANDLE file) {
  const HANDLE at_name =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (at_name == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = GetFileInformationByHandle(at_name, &a) &&
                    GetFileInformationByHandle(file, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(at_name);
  return same;
}

// False when `file`, `size` bytes long, ends in something other than a line end. A file that
// cannot be read is taken as ending in one.
bool EndsInLineEnd(HANDLE file, LONGLONG size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>((size - 1) & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
  char last = 0;
  DWORD got = 0;
  return !ReadFile(file, &last, 1, &got, &at) || got != 1 || last == '\n';
}

// An exclusive lock for the life of the object, on a byte far beyond the end of any log, so that
// it holds off the other writers of the log and never a write; waits for other holders.
// Nothing where the handle may not lock.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(HANDLE file) : file_(file) {
    locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, Place());
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock() {
    if (locked_) UnlockFileEx(file_, 0, 1, 0, Place());
  }

 private:
  OVERLAPPED* Place() {
    place_ = {};
    place_.Offset = 0xFFFFFFFE;
    place_.OffsetHigh = 0x7FFFFFFF;
    return &place_;
  }
  HANDLE file_;
  OVERLAPPED place_{};
  bool locked_ = false;
};

// Cuts `file` back to `size` bytes: the append-only handle may not, a second one to the same file
// may.
void CutBack(HANDLE file, LONGLONG size) {
  const HANDLE writer =
      ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writer == INVALID_HANDLE_VALUE) return;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
  CloseHandle(writer);
}

}  // namespace

struct LogFile::Handle {
  std::wstring name;  // the full path in the form without a length limit
  HANDLE file;        // INVALID_HANDLE_VALUE after a failed reopening
  bool owned = true;  // false: the standard output's, not closed here
  bool fresh = true;  // nothing written through `file` yet
};

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string& error) {
  if (path == kStandardOutputPath) {
    // The handle stays the process's: the log borrows it.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
      error = std::string(kStandardOutputName) + ": " +
              SystemErrorText(output == nullptr ? ERROR_INVALID_HANDLE : GetLastError());
      return nullptr;
    }
    return std::unique_ptr<LogFile>(new LogFile(std::string(kStandardOutputName), false,
                                                std::make_unique<Handle>(L"", output, false)));
  }
  std::wstring name = long_path(WideText(path));
  if (name.empty()) name = WideText(path);
  const HANDLE file = OpenAppending(name);
  if (file == INVALID_HANDLE_VALUE) {
    error = path + ": " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(path, true, std::make_unique<Handle>(name, file)));
}

LogFile::LogFile(std::string path, bool follows_path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), follows_path_(follows_path), handle_(std::move(handle)) {}

LogFile::~LogFile() {
  if (handle_->owned && handle_->file != INVALID_HANDLE_VALUE) CloseHandle(handle_->file);
}

bool LogFile::Failed(const std::string& reason) {
  failure_ = path_ + ": " + reason;
  return false;
}

bool LogFile::FollowPath() {
  if (!follows_path_) return true;
  if (handle_->file != INVALID_HANDLE_VALUE) {
    if (NamesFile(handle_->name, handle_->file)) return true;
    // Closed first: a file removed while open may keep its name until its last handle goes.
    CloseHandle(handle_->file);
  }
  handle_->file = OpenAppending(handle_->name);
  handle_->fresh = true;
  if (handle_->file == INVALID_HANDLE_VALUE) return Failed(SystemErrorText(GetLastError()));
  return true;
}

bool LogFile::Append(std::string_view header, std::string_view line) {
  if (!FollowPath()) return false;
  const HANDLE file = handle_->file;
  // A pipe or a device has no size: it gets the header first through each handle.
  const bool regular = GetFileType(file) == FILE_TYPE_DISK;
  LARGE_INTEGER size{};
  std::optional<ExclusiveLock> lock;
  if (regular) {
    // Another program's line may be half in the file until it lets go of the lock.
    lock.emplace(file);
    if (!GetFileSizeEx(file, &size)) return Failed(SystemErrorText(GetLastError()));
  }
  std::string text;
  if (regular ? size.QuadPart == 0 : handle_->fresh) {
    text = header;
  } else if (regular && !EndsInLineEnd(file, size.QuadPart)) {
    text = "\n";
  }
  text = CrLfLines(text.append(line));

  // One WriteFile takes the text whole; only a full disk or a quota makes it short, and then the
  // write of the rest tells which.
  std::string_view rest = text;
  while (!rest.empty()) {
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
    if (!wrote || written == 0) {
      const DWORD reason = wrote ? ERROR_DISK_FULL : GetLastError();
      if (regular && rest.size() < text.size()) CutBack(file, size.QuadPart);
      return Failed(SystemErrorText(reason));
    }
    rest.remove_prefix(written);
  }
  handle_->fresh = false;
  return true;
}

}  // namespace wiremon
