/*
 * Reads a file through its descriptor in blocks of up to 4096 bytes until a read gives none, and
 * gives up with an error text on a failed open, a failed read or too many bytes.
 */
#include "text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "native_names.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace wiremon {

std::optional<std::string> ReadTextFile(const std::string& name, std::size_t limit,
                                        std::string& error) {
  int code = 0;
  const int fd = open_for_reading(name, code);
  if (fd < 0) {
    error = "cannot open '" + name + "': " + file_error_text(code);
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    const auto got = ::read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
    // A signal cut in before any bytes came, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read '" + name + "'";
      break;
    }
    if (got == 0) {
      ::close(fd);
      return text;
    }
    // Checked before the append, so text never grows past limit; a file of exactly limit bytes
    // still passes.
    if (text.size() + static_cast<std::size_t>(got) > limit) {
      error = "'" + name + "' is larger than " + std::to_string(limit >> 20) + " MiB";
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace wiremon
