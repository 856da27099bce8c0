#include "text_file.h"

#include <array>

#include "byte_source.h"

namespace wiremon {

std::optional<std::string> ReadTextFile(const std::string& name, std::size_t limit,
                                        std::string& error) {
  FileSource source;
  if (!source.open(name)) {
    error = "cannot open '" + name + "'";
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    const std::optional<std::size_t> got = source.read(buffer.data(), buffer.size());
    if (!got) {
      error = "cannot read '" + name + "'";
      return std::nullopt;
    }
    if (*got == 0) return text;
    if (text.size() + *got > limit) {
      error = "'" + name + "' is larger than " + std::to_string(limit >> 20) + " MiB";
      return std::nullopt;
    }
    text.append(buffer.data(), *got);
  }
}

}  // namespace wiremon
