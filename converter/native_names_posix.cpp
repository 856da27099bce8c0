/*
 * Hands arguments and file names on as the system gives them, with no conversion.
 */
#include <fcntl.h>

#include "native_names.h"

std::vector<std::string> program_arguments(int argc, char** argv) {
  // Leaves out argv[0], the program's own name.
  return std::vector<std::string>(argv + 1, argv + argc);
}

int open_for_reading(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }

std::string name_as_resolved(const std::string& name) { return name; }
