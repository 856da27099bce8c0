// Assembler-source (A51) output: a relocatable code segment whose public symbol labels a block
// table (per block: 0xA5, start high, start low, length high, length low, the bytes; then 0x5A).
#pragma once

#include <string>
#include <string_view>

#include "local_clock.h"
#include "memory_image.h"
#include "options.h"
#include "run_counters.h"

// Appends the source text, every line ending in CR LF. bytes_written counts the bytes the table
// defines, not the characters of the text. options.output_name must be set.
void write_a51(std::string& out, const ConversionOptions& options, const MemoryImage& image,
               RunCounters& counters, const DateTimeText& when);

// What -S may name: letters, digits, "_" and "?", not starting with a digit, 1 to 255 characters.
bool is_assembler_identifier(std::string_view text);

// The symbol used when none is given: the output file's name without directory and extension,
// made into an assembler identifier (letters, digits and "_", never starting with a digit, cut to
// 255 characters).
std::string default_symbol(const std::string& output_name);
