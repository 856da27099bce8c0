#pragma once
// --hold, --run, --read and --write as the program runs them: the board chosen, the memory
// request 0xA0 in pieces as the driver allows, the outcome on standard error (the dump of --read
// on standard output) and in the exit code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "command_line.h"
#include "device_choice.h"
#include "host_driver.h"

namespace wiremon {

// The lines of a hex dump of `bytes` from `first`: the address, 16 bytes, their ASCII ('.' for
// any byte outside 0x20-0x7E).
std::string HexDump(std::uint16_t first, std::span<const std::uint8_t> bytes);

// Runs `command` on the board that `selector` names; 0 when done, else an exit code of
// load_command.h (kExitNoBoard also for several boards or one busy, kExitVerifyFailed for a
// --write that did not hold, kExitBoardLost for a request that failed) or kExitError of
// program.h (a control register that only --hold and --run write, an output that cannot be
// written).
int RunMemoryCommand(const MemoryCommand& command, HostDriver& driver,
                     const std::optional<BoardSelector>& selector);

}  // namespace wiremon
