// The output file on POSIX systems: a temporary file beside the target, opened relative to the
// target's folder, renamed over it; owner, group and mode carried over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>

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

// Most links a path may pass through, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

// The temporary file that the signal handler removes; written only while the signals are blocked.
volatile std::sig_atomic_t g_cleanup_directory = -1;
char g_cleanup_name[kTemporaryNameLength + 1];

sigset_t cleanup_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal_number);
  return set;
}

extern "C" void remove_temporary_and_die(int signal_number) {
  if (g_cleanup_name[0] != '\0') ::unlinkat(g_cleanup_directory, g_cleanup_name, 0);
  // The action was reset to the default, and the signal stays blocked until the handler returns:
  // then it arrives again and ends the process as it would have without the handler.
  ::raise(signal_number);
}

// Leaves alone a signal that the process was started with ignored (nohup, background jobs).
void install_cleanup_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_mask = cleanup_signals();
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Keeps the cleanup signals away while a temporary file is made, renamed or removed, so that
// the handler never sees a name that is not (or no longer) the temporary file's.
class BlockedSignals {
 public:
  BlockedSignals() {
    const sigset_t set = cleanup_signals();
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t saved_;
};

void register_cleanup(int directory_fd, const std::string& name) {
  g_cleanup_directory = directory_fd;
  name.copy(g_cleanup_name, kTemporaryNameLength);
  g_cleanup_name[std::min(name.size(), kTemporaryNameLength)] = '\0';
}

void unregister_cleanup() { g_cleanup_name[0] = '\0'; }

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_standard_output(const struct stat& file) {
  struct stat out;
  return ::fstat(STDOUT_FILENO, &out) == 0 && same_file(file, out);
}

// Where a chain of symbolic links ends, also when its last link names nothing yet. A relative
// link counts from the folder that holds it.
std::optional<std::string> follow_links(std::string path) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(link.st_mode)) return path;
    std::error_code ec;
    const std::string next = fs::read_symlink(path, ec).string();
    if (ec || next.empty()) return std::nullopt;
    const std::size_t slash = path.find_last_of('/');
    if (next[0] == '/' || slash == std::string::npos) path = next;
    else path = path.substr(0, slash + 1) + next;
  }
  return std::nullopt;
}

int open_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

// In a sticky folder (such as /tmp) only the owner of a file or of the folder, or a privileged
// process, may replace the file: a rename over another user's file would fail.
bool sticky_folder_keeps(int directory_fd, const struct stat& file) {
  struct stat folder;
  if (::fstat(directory_fd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && folder.st_uid != me;
}

// Gives fd the owner and group of old where the system allows (that may fail; the result is what
// counts) and its permission bits without the set-ID bits. Returns the full mode the file gets
// once written, with the set-ID bits whose owner or group was kept; -1 on failure.
int take_over_owner_and_mode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // The group alone, where the owner could not be kept; whether it was shows in fstat below.
    [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  struct stat now;
  if (::fstat(fd, &now) != 0) return -1;
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if (::fchmod(fd, mode & ~kSetIdBits) != 0) return -1;
  return static_cast<int>(mode);
}

}  // namespace

bool names_standard_output(const std::string& path) {
  struct stat file;
  return !path.empty() && ::stat(path.c_str(), &file) == 0 && is_standard_output(file);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && mode_ != Mode::StandardOutput) ::close(fd_);
  if (!temporary_.empty()) {
    const BlockedSignals blocked;
    ::unlinkat(directory_fd_, temporary_.c_str(), 0);
    unregister_cleanup();
  }
  if (directory_fd_ >= 0) ::close(directory_fd_);
}

bool OutputFile::create(const std::string& path) {
  errno = 0;
  if (open_target(path)) return true;
  error_ = errno != 0 ? errno : EINVAL;
  return false;
}

bool OutputFile::commit(std::string_view bytes) {
  errno = 0;
  if (write_and_place(bytes)) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}

bool OutputFile::open_target(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat found;
  const bool exists = ::stat(path.c_str(), &found) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && is_standard_output(found)) {
    mode_ = Mode::StandardOutput;
    fd_ = STDOUT_FILENO;
    return true;
  }
  if (exists && !S_ISREG(found.st_mode)) {
    mode_ = Mode::Direct;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return fd_ >= 0;
  }

  const std::optional<std::string> target = follow_links(path);
  if (!target) return false;
  target_ = base_name(*target);
  if (target_.empty()) {
    errno = EISDIR;
    return false;
  }
  directory_fd_ = open_folder(*target);
  if (directory_fd_ < 0) return false;
  mode_ = Mode::Replace;
  int error = 0;
  if (!exists) return create_temporary(error);

  // A file that only a /proc link still reaches (deleted, or in another mount namespace) can only
  // be written through that link.
  struct stat named;
  const bool reachable =
      ::fstatat(directory_fd_, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(named, found);
  const int existing = reachable
      ? ::openat(directory_fd_, target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
      : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (existing < 0) return false;
  const bool replaceable = reachable && !sticky_folder_keeps(directory_fd_, found);
  if (replaceable && create_temporary(error)) {
    ::close(existing);
    final_mode_ = take_over_owner_and_mode(fd_, found);
    return final_mode_ >= 0;
  }
  if (replaceable && error != EACCES && error != EPERM) {
    ::close(existing);
    errno = error;
    return false;
  }
  mode_ = Mode::InPlace;
  fd_ = existing;
  return true;
}

bool OutputFile::create_temporary(int& error) {
  const BlockedSignals blocked;
  install_cleanup_handlers();
  TemporaryNames names;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string candidate = names.next();
    fd_ = ::openat(directory_fd_, candidate.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporary_ = candidate;
      register_cleanup(directory_fd_, temporary_);
      return true;
    }
    error = errno;
    if (error != EEXIST) return false;
  }
  return false;
}

bool OutputFile::write_and_place(std::string_view bytes) {
  if (mode_ == Mode::StandardOutput) return write_all(fd_, bytes);
  bool written = write_all(fd_, bytes);
  if (mode_ == Mode::InPlace) {
    written = written && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0;
  }
  // After the writes: an unprivileged write clears the set-ID bits.
  if (final_mode_ >= 0) {
    written = written && ::fchmod(fd_, static_cast<mode_t>(final_mode_)) == 0;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!written || !closed) return false;
  if (mode_ != Mode::Replace) return true;
  const BlockedSignals blocked;
  if (::renameat(directory_fd_, temporary_.c_str(), directory_fd_, target_.c_str()) != 0) {
    return false;
  }
  temporary_.clear();
  unregister_cleanup();
  return true;
}
