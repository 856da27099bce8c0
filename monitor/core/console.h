#pragma once
// The program's text output on standard output and standard error. Texts are UTF-8 with lines
// ending in "\n"; where the platform ends lines in CR LF, the writers do so.

#include <cstddef>
#include <string>
#include <string_view>

namespace wiremon {

// Where the process was handed no standard output or error (a GUI program started from a
// console), connects them to the console of the process that started it, if it has one. Nothing
// to do where every process has them.
void UseParentConsole();

// Writes `text` whole to standard output; returns why it could not, "" when it could. Where a
// process may have no standard output (a GUI program started from Explorer), a missing one takes
// the text without a word.
[[nodiscard]] std::string WriteStandardOutput(std::string_view text);
// Writes as much as it can; nothing when the stream is missing or broken.
void WriteStandardError(std::string_view text);

// The width in columns of the terminal (a console window on Windows) that standard error leads
// to; 0 when it leads to none.
std::size_t StandardErrorColumns();

}  // namespace wiremon
