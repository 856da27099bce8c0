#pragma once
// The programs' text output on standard output and standard error, imgpack's and wiremon's. Texts
// are UTF-8 with lines ending in "\n"; where the platform ends lines in CR LF, the writers do so.
// On Windows a console takes the text as UTF-16, so that it shows every character whatever its
// code page; a file or a pipe gets the UTF-8 bytes.

#include <cstddef>
#include <string>
#include <string_view>

// Where the process was handed no standard output or error (a GUI program started from a
// console), connects them to the console of the process that started it, if it has one. Nothing
// to do where every process has them.
void UseParentConsole();

// Writes `text` whole to standard output; returns why it could not, "" when it could. Where a
// process may have no standard output (a GUI program started from Explorer), a missing one takes
// the text without a word.
[[nodiscard]] std::string WriteStandardOutput(std::string_view text);
// The same for standard error. Its callers may ignore the reason: a message about failing to
// write it has nowhere to go but there.
std::string WriteStandardError(std::string_view text);

// What a text that ends the program before any window is: an answer (--help, --version) or an
// error (a wrong argument, a log that cannot be opened).
enum class Ending { kAnswer, kError };
// Writes `text`, which ends the program, to standard output (an answer) or standard error, using
// the parent's console where the process was handed none. Where there is still nowhere to write
// (a Windows GUI program started from Explorer, a shortcut or Run), shows it in a message box,
// the program's name as its caption, and returns once the user closed it. Returns why the text
// could not be written, "" when it was written or shown.
[[nodiscard]] std::string WriteEnding(std::string_view text, Ending ending);

// The width in columns of the terminal (a console window on Windows) that standard error leads
// to; 0 when it leads to none.
std::size_t StandardErrorColumns();
