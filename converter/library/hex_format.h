// Intel HEX input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "byte_source.h"
#include "failure.h"
#include "imgpack.h"
#include "memory_image.h"

namespace imgpack {

// Bytes of input held at once while reading HEX text.
inline constexpr std::size_t kHexReadBuffer = 64 * 1024;

// Fills image from HEX text pulled from source through a buffer of buffer_size bytes (raised to
// the longest line and one more). Lines are as TextLineReader hands them out; a line that is
// empty or holds only blanks and tabs is skipped. Every other line is one record: ":" and hex
// digits only, count (2), address (4), type (2), count data pairs, checksum (2) that makes the
// sum of the record's bytes 0 modulo 256, then at most blanks and tabs. Type 00 stores its data
// at the base plus its address; 01 with count 0 ends reading (the source is not asked for
// anything past it; its address is free); 02 and 04 with count 2 and address 0000 set the base
// (value × 16, value × 65536); 03 and 05 with count 4 and address 0000 name a start address.
// Any other line, type, count or address is an invalid file, and so is a 0x1A byte before the
// end record; a data record whose bytes reach past the image is refused with the too-big
// message (one of count 0 stores nothing and never is). Later records overwrite earlier ones.
// A failure about the text has the line number as its place. A source that ends without an end
// record loads all the same: summary.end_record tells.
std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image, HexSummary& summary,
                                std::size_t buffer_size = kHexReadBuffer);
std::optional<Failure> load_hex(ByteSource& source, MemoryImage& image,
                                std::size_t buffer_size = kHexReadBuffer);

}  // namespace imgpack
