#pragma once
// --load as the program runs it: the image found and read, the load run with its progress shown,
// and its outcome told on standard error and in the exit code.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "host_driver.h"

namespace wiremon {

// Exit codes of a load that did not end with the firmware running (bad images and options end
// with kExitError of program.h).
inline constexpr int kExitNoBoard = 4;       // no board at the path, or access refused
inline constexpr int kExitVerifyFailed = 5;  // a byte read back differs; the CPU stays in reset
inline constexpr int kExitBoardLost = 6;     // a request failed twice after the board opened

// The bytes of the carried image named exactly `name`, case included, as the program holds them;
// nothing when it holds none of that name.
using CarriedImageLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// Runs the load that `request` asks for on the board at `device_path` and returns 0 when the
// firmware runs, else an exit code: kExitError (of program.h) for an image or option that is
// refused before anything is sent, or one of the above. Writes one line on standard error for
// the outcome (after a warning line for an image with nothing at the reset vector), and, while a
// load that has taken longer than a second runs and standard error is a terminal, a line of
// progress that it rewrites in place. `request.image` is a file unless it is a bare name that
// names no file and `carried` knows.
int RunLoad(const LoadRequest& request, HostDriver& driver, const std::string& device_path,
            const CarriedImageLookup& carried);

}  // namespace wiremon
