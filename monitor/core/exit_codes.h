#pragma once
// wiremon's exit codes besides 0 (success; after --print, every read answered).

namespace wiremon {

// A wrong argument, a log that cannot be opened or written, a standard output that cannot be
// written, an image that cannot be read or holds a byte outside the range a load may write.
inline constexpr int kExitError = 2;
inline constexpr int kExitReadFailed = 3;  // --print: a read went unanswered
// A load that did not end with the firmware running.
inline constexpr int kExitNoBoard = 4;       // no board at the path, or access refused
inline constexpr int kExitVerifyFailed = 5;  // a byte read back differs; the CPU stays in reset
inline constexpr int kExitBoardLost = 6;     // a request failed twice after the board opened

}  // namespace wiremon
