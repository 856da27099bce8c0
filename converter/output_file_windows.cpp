// The output file on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "output_file.h"
#include "temporary_names.h"

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

namespace {

// Device names (NUL, CON, COM1) have no file status on Windows; only an open handle tells them
// from files.
bool is_device(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return device;
}

bool writable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_BINARY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

bool names_standard_output(const std::string&) { return false; }

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

bool OutputFile::create(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (is_device(path) || (fs::exists(status) && !fs::is_regular_file(status))) {
    mode_ = Mode::Direct;
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
    return fd_ >= 0;
  }

  fs::path target = path;
  if (fs::exists(status)) {
    if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::canonical(path, ec);
    if (ec || !writable(target.string())) return false;
  }
  mode_ = Mode::Replace;
  target_ = target.string();
  int error = 0;
  if (!create_temporary(error)) return false;
  if (fs::exists(status)) {
    fs::permissions(temporary_, status.permissions(), fs::perm_options::replace, ec);
    if (ec) return false;
  }
  return true;
}

bool OutputFile::create_temporary(int& error) {
  const fs::path directory = fs::path(target_).parent_path();
  TemporaryNames names;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string candidate = (directory / names.next()).string();
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (fd_ >= 0) {
      temporary_ = candidate;
      return true;
    }
    error = errno;
    if (error != EEXIST) return false;
  }
  return false;
}

bool OutputFile::commit(std::string_view bytes) {
  const bool written = write_all(fd_, bytes);
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!written || !closed) return false;
  if (mode_ != Mode::Replace) return true;
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) return false;
  temporary_.clear();
  return true;
}

