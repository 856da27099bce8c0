// Counts that a writer adds to and the summary prints.
#pragma once

#include <cstdint>

struct RunCounters {
  std::int32_t bytes_written = 0;
  std::int32_t code_bytes = 0;
};
