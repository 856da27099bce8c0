// Names for the temporary file that an output is written to before it takes the target's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Names tried before creating a temporary file counts as failed.
inline constexpr int kCreateAttempts = 100;

// A temporary name is this prefix and six letters or digits, whatever the target is called: a
// name derived from the target's would break the length limits that the target itself keeps.
inline constexpr std::string_view kTemporaryPrefix = ".imgpack-";
inline constexpr std::size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6;

// Names of successive attempts; exclusive creation, not the choice of name, keeps other files safe.
class TemporaryNames {
 public:
  TemporaryNames();
  std::string next();

 private:
  std::uint64_t state_;
};
