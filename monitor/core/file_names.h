#pragma once
// What the file system holds under a name, where the program must know before it opens anything.

#include <string>

namespace wiremon {

// True unless the system says that nothing is there under `name` (UTF-8): a file the user may
// not read, a folder or a dangling link is something.
bool NameTaken(const std::string& name);

}  // namespace wiremon
