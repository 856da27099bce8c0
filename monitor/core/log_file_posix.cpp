#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log_file.h"

namespace wiremon {

struct LogFile::Handle {
  int fd;
};

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string& error) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  // A file whose size cannot be told is taken as not empty: a header in the middle is worse
  // than none.
  const bool empty = fstat(fd, &status) == 0 && status.st_size == 0;
  return std::unique_ptr<LogFile>(new LogFile(path, std::make_unique<Handle>(fd), empty));
}

LogFile::LogFile(std::string path, std::unique_ptr<Handle> handle, bool was_empty)
    : path_(std::move(path)), handle_(std::move(handle)), was_empty_(was_empty) {}

LogFile::~LogFile() { close(handle_->fd); }

bool LogFile::Append(std::string_view text) {
  // One write takes a line whole; only a full disk, a size limit or a signal make it short, and
  // then the write of the rest tells which.
  while (!text.empty()) {
    const ssize_t written = write(handle_->fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      failure_ = path_ + ": " + std::strerror(errno);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace wiremon
