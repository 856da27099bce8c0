/*
 * Asks for the name's attributes; a failure means free only when its error says nothing can be
 * there.
 */
#include <windows.h>

#include "file_names.h"
#include "windows_text.h"

namespace wiremon {

bool NameTaken(const std::string& name) {
  if (GetFileAttributesW(WideText(name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Read at once, before another system call can replace it.
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
         error != ERROR_INVALID_NAME;
}

}  // namespace wiremon
