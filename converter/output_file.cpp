/*
 * Writes a run's output so that an existing regular file keeps its old content until all the new
 * bytes are written. Control runs from create, which opens either the target itself or a temporary
 * file beside it, to commit, which writes, closes and, for a temporary file, renames. An empty
 * temporary_ marks the direct route for commit and tells the destructor that there is nothing to
 * remove.
 */
#include "output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
// POSIX has no text mode, so zero leaves the flags unchanged there; on Windows the flag stops "\n"
// from becoming "\r\n".
#define O_BINARY 0
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kCreateAttempts = 100;

// One write may take only part of the bytes, so the view shrinks by what was taken until it is
// empty. A result of zero counts as failure, since retrying could loop forever.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool writable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_BINARY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

#ifdef _WIN32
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
#else
// /dev/stdout and its kin may resolve to a regular file that this process already writes through
// another descriptor; replacing that file would lose what went there.
bool is_device(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}
#endif

}  // namespace

OutputFile::~OutputFile() {
  // Closed before the removal, because Windows refuses to delete a file that is still open this
  // way.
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
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
    target_ = path;
    return fd_ >= 0;
  }

  fs::path target = path;
  if (fs::exists(status)) {
    // A rename over a symbolic link would replace the link, so the file it leads to becomes the
    // target.
    if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::canonical(path, ec);
    // Renaming needs rights on the folder, not on the file, so without this test a read-only file
    // would be replaced.
    if (ec || !writable(target.string())) return false;
  }
  target_ = target.string();

  const fs::path directory = target.parent_path();
  const std::string stem = "." + target.filename().string() + ".tmp";
  const auto seed = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < kCreateAttempts && fd_ < 0; ++attempt) {
    // In the target's own folder, so the rename stays within one file system. For out/fw.bix, a
    // sum of 1000000010 gives out/.fw.bix.tmp3.
    const fs::path candidate = directory / (stem + std::to_string((seed + attempt) % 1000000007));
    // O_EXCL makes an existing name fail with EEXIST, which moves on to the next number; any other
    // error ends the search.
    fd_ = ::open(candidate.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
    if (fd_ >= 0) temporary_ = candidate.string();
    else if (errno != EEXIST) return false;
  }
  if (fd_ < 0) return false;

  if (fs::exists(status)) {
    fs::permissions(temporary_, status.permissions(), fs::perm_options::replace, ec);
    if (ec) return false;
  }
  return true;
}

bool OutputFile::commit(std::string_view bytes) {
  const bool written = write_all(fd_, bytes);
  // Closing can report a delayed write error, so its result counts before the rename.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!written || !closed) return false;
  if (temporary_.empty()) return true;
  std::error_code ec;
  fs::rename(temporary_, target_, ec);
  if (ec) return false;
  temporary_.clear();
  return true;
}
