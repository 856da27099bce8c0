#pragma once
// --load as the program runs it: the image found and read, the load run with its progress shown,
// and its outcome told on standard error and in the exit code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board_session.h"
#include "command_line.h"
#include "exit_codes.h"
#include "host_driver.h"

namespace wiremon {

// The PROM type whose CPU control register a load uses when neither --prom-type nor an IIC
// image names one.
inline constexpr std::uint8_t kDefaultPromType = 0xB2;

// The address of the CPU control register of the PROM type `prom_type`; nothing when it names no
// PROM type, and then `refusal` is the line that says so.
std::optional<std::uint16_t> CpuControlRegister(std::uint8_t prom_type, std::string& refusal);

// The bytes of the carried image named exactly `name`, case included, as the program holds them;
// nothing when it holds none of that name.
using CarriedImageLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// Opens the board for a load once the image and the options have passed their checks: the board
// held, or null when it cannot be held (the reason is then on standard error).
using BoardHolder = std::function<std::unique_ptr<HeldBoard>()>;

// Runs the load that `request` asks for on the board that `hold_board` gives and returns 0 when
// the firmware runs, else an exit code of exit_codes.h: kExitError for an image or option that is
// refused before the board is opened, or one of a load's (kExitNoBoard when it cannot be held). Writes one line on standard error for
// the outcome (after a warning line for an image with nothing at the reset vector), and, while a
// load that has taken longer than a second runs and standard error is a terminal, a line of
// progress that it rewrites in place. `request.image` is a file unless it is a bare name that
// names no file and `carried` knows.
int RunLoad(const LoadRequest& request, const BoardHolder& hold_board,
            const CarriedImageLookup& carried);

}  // namespace wiremon
