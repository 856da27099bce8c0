// Assembler-source (A51) output: a relocatable code segment whose public symbol labels a block
// table (per block: 0xA5, start high, start low, length high, length low, the bytes; then 0x5A).
#pragma once

#include <string>
#include <string_view>

#include "imgpack.h"
#include "memory_image.h"

namespace imgpack {

// Appends the source text, every line ending in CR LF. bytes_written counts the bytes the table
// defines, not the characters of the text.
void write_a51(std::string& out, const A51Settings& settings, const MemoryImage& image,
               RunCounters& counters);

}  // namespace imgpack
