#pragma once
// The program's text output on standard output and standard error. Texts are UTF-8 with lines
// ending in "\n"; where the platform ends lines in CR LF, the writers do so.

#include <string_view>

namespace wiremon {

// Where the process was handed no standard output or error (a GUI program started from a
// console), connects them to the console of the process that started it, if it has one. Nothing
// to do where every process has them.
void UseParentConsole();

// Write as much as they can; nothing when the stream is missing or broken.
void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

}  // namespace wiremon
