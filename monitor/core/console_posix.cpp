/*
 * Sends text to the standard descriptors through a loop that goes on after partial writes and
 * gives up at the first real failure.
 */
#include <unistd.h>

#include <cerrno>

#include "console.h"

namespace wiremon {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    // A signal interrupted the call before any byte went out, so the same text is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void UseParentConsole() {}

void WriteStandardOutput(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void WriteStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

}  // namespace wiremon
