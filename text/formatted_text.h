// printf-style formatting into a string, for the texts of where lines and descriptions.
#pragma once

#include <string>

// GCC's "printf" archetype means Microsoft's printf on mingw-w64, whose libstdc++ asks for the
// C-standard one (with %zu) at run time; "gnu_printf" checks what runs. Clang knows only "printf".
#if defined(__clang__)
#define KORVO_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define KORVO_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#endif

// The text `format` makes of the arguments, cut at 159 bytes.
std::string formatted(const char* format, ...) KORVO_PRINTF_FORMAT(1, 2);
