#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "log_file.h"

namespace wiremon {
namespace {

// A descriptor appending to `path`, created if missing; -1 with errno set when it cannot be had.
// Readable where the file allows, so that its last byte can be checked.
int OpenAppending(const std::string& path) {
  for (const int access : {O_RDWR, O_WRONLY}) {
    int fd;
    do {
      fd = open(path.c_str(), access | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EACCES) return fd;
  }
  return -1;
}

// False when the file of `fd`, `size` bytes long, ends in something other than a line end. A
// file that cannot be read (opened write-only) is taken as ending in one.
bool EndsInLineEnd(int fd, off_t size) {
  char last;
  ssize_t got;
  do {
    got = pread(fd, &last, 1, size - 1);
  } while (got < 0 && errno == EINTR);
  return got != 1 || last == '\n';
}

// An exclusive lock of a file for the life of the object; waits for other holders.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock() { flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

}  // namespace

struct LogFile::Handle {
  int fd;
  bool fresh = true;  // nothing written through fd yet
};

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string& error) {
  const bool standard_output = path == kStandardOutputPath;
  const std::string name = standard_output ? std::string(kStandardOutputName) : path;
  const int fd = standard_output ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : OpenAppending(path);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LogFile>(
      new LogFile(name, !standard_output, std::make_unique<Handle>(fd)));
}

LogFile::LogFile(std::string path, bool follows_path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), follows_path_(follows_path), handle_(std::move(handle)) {}

LogFile::~LogFile() { close(handle_->fd); }

bool LogFile::Failed(const std::string& reason) {
  failure_ = path_ + ": " + reason;
  return false;
}

bool LogFile::FollowPath() {
  if (!follows_path_) return true;
  struct stat at_path {};
  struct stat open_file {};
  if (stat(path_.c_str(), &at_path) == 0 && fstat(handle_->fd, &open_file) == 0 &&
      at_path.st_dev == open_file.st_dev && at_path.st_ino == open_file.st_ino) {
    return true;
  }
  const int fd = OpenAppending(path_);
  if (fd < 0) return Failed(std::strerror(errno));
  close(handle_->fd);
  *handle_ = {fd};
  return true;
}

bool LogFile::Append(std::string_view header, std::string_view line) {
  if (!FollowPath()) return false;
  const int fd = handle_->fd;
  struct stat status {};
  if (fstat(fd, &status) != 0) return Failed(std::strerror(errno));
  // A pipe or a device has no size: it gets the header first through each descriptor.
  const bool regular = S_ISREG(status.st_mode);
  std::optional<ExclusiveLock> lock;
  if (regular) {
    // Another program's line may be half in the file until it lets go of the lock.
    lock.emplace(fd);
    if (fstat(fd, &status) != 0) return Failed(std::strerror(errno));
  }
  std::string text;
  if (regular ? status.st_size == 0 : handle_->fresh) {
    text = header;
  } else if (regular && !EndsInLineEnd(fd, status.st_size)) {
    text = "\n";
  }
  text += line;

  // One write takes the text whole; only a full disk, a size limit or a signal make it short,
  // and then the write of the rest tells which.
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int reason = count < 0 ? errno : ENOSPC;
      // Appending leaves the offset at the end of what was written: cut that part off again.
      const off_t end = lseek(fd, 0, SEEK_CUR);
      if (written > 0 && end >= static_cast<off_t>(written)) {
        while (ftruncate(fd, end - static_cast<off_t>(written)) != 0 && errno == EINTR) {
        }
      }
      return Failed(std::strerror(reason));
    }
    written += static_cast<std::size_t>(count);
  }
  handle_->fresh = false;
  return true;
}

}  // namespace wiremon
