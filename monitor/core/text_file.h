#pragma once
// A small text file read whole, for the files that name what the monitor watches.

#include <cstddef>
#include <optional>
#include <string>

namespace wiremon {

// The bytes of the file `name` (UTF-8). Nothing when it cannot be opened or read or holds more
// than `limit` bytes; then `error` says which, naming the file.
std::optional<std::string> ReadTextFile(const std::string& name, std::size_t limit,
                                        std::string& error);

}  // namespace wiremon
