/*
 * Hands names to the system untouched and reports failures as errno values.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "native_names.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
  // Leaves out argv[0], so argc must be at least 1.
  return std::vector<std::string>(argv + 1, argv + argc);
}

int open_for_reading(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  // errno is meaningful only after a failure.
  error = fd < 0 ? errno : 0;
  return fd;
}

// The C locale's texts: imgpack never sets another.
std::string file_error_text(int code) { return std::strerror(code); }

std::string name_as_resolved(const std::string& name) { return name; }
