#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"

namespace {

// Why `text` could not be written whole to `fd`, "" when it was.
std::string WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::strerror(errno);
    if (written == 0) return std::strerror(ENOSPC);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

void UseParentConsole() {}

std::string WriteStandardOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

std::string WriteStandardError(std::string_view text) { return WriteAll(STDERR_FILENO, text); }

std::string WriteEnding(std::string_view text, Ending ending) {
  return WriteAll(ending == Ending::kAnswer ? STDOUT_FILENO : STDERR_FILENO, text);
}

std::size_t StandardErrorColumns() {
  if (isatty(STDERR_FILENO) != 1) return 0;
  winsize size{};
  // A terminal that does not tell its width (a serial line) is taken as the classic 80.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}
