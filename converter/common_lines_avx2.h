// The HEX reader's common line (a 16-byte data record, then LF or CR LF) taken with 32-byte
// vector instructions, for the processors that have them: about twice as fast as the portable
// way in hex_format.cpp, which stays for every line this one leaves and for other processors.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__ELF__)
#define KORVO_COMMON_LINES_AVX2 1

// Where the taken lines' bytes go: data[base + address] on, each byte marked 1 in present;
// size is the image's size.
struct CommonLineTarget {
  std::uint8_t* data;
  std::uint8_t* present;
  std::uint64_t size;
  std::uint64_t base;
};

// True when the processor runs take_common_lines_avx2.
bool common_lines_avx2_available();

// Takes common lines from the start of the n bytes at text, as the portable way takes them (the
// same checks: ":10", a hexadecimal address, "00", 32 data digits and a checksum digit pair that
// sum to 0, right followed by LF or CR LF, and 45 bytes held), and stores them in target. Stops
// before the first line that is not one, and before one that would reach past target.size (the
// portable way then refuses it). Returns the bytes taken; lines counts the lines taken.
// Call only where common_lines_avx2_available().
std::size_t take_common_lines_avx2(const char* text, std::size_t n, const CommonLineTarget& target,
                                   std::size_t& lines);

#endif
