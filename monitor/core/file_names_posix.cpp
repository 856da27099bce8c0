/*
 * Asks lstat, which does not follow links; errors other than ENOENT and ENOTDIR count as taken.
 */
#include <sys/stat.h>

#include <cerrno>

#include "file_names.h"

namespace wiremon {

bool NameTaken(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace wiremon
