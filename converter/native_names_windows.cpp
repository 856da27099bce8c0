/*
 * Takes arguments and opens files through wide-character names, leaving main's own argc and argv
 * unused.
 */
#include <fcntl.h>
#include <io.h>
#include "native_names.h"
#include "windows_arguments.h"
#include "windows_paths.h"

std::vector<std::string> program_arguments(int, char**) { return windows_arguments(); }

int open_for_reading(const std::string& path) {
  const std::wstring name = long_path(wide_name(path));
  // Binary mode keeps CR LF pairs and 0x1A bytes as they are in the file.
  return name.empty() ? -1 : ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY);
}
