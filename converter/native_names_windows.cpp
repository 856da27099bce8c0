#include <fcntl.h>
#include <io.h>
#include "native_names.h"
#include "windows_arguments.h"
#include "windows_paths.h"

std::vector<std::string> program_arguments(int, char**) { return windows_arguments(); }

int open_for_reading(const std::string& path) {
  const std::wstring name = long_path(wide_name(path));
  return name.empty() ? -1 : ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY);
}

std::string name_as_resolved(const std::string& name) {
  if (name.starts_with("\\\\?\\")) return name;
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t kept = name.find_last_not_of(". ");
  if (kept == std::string::npos || kept < start) return name;
  return name.substr(0, kept + 1);
}
