#pragma once
// wiremon's command line: what the program is asked to do, and the texts of --help and --version.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware_image.h"
#include "poll.h"

namespace wiremon {

enum class Action {
  kWindow,  // the window, as without arguments
  kPrint,   // one poll, printed; no window
  kLoad,    // --load alone: the load, and the program ends
  kList,    // --list: the attached boards
  kMemory,  // --hold, --run, --read or --write: the one command, and the program ends
  kRecord,  // --no-window: the log kept without a window until the run ends
  kHelp,
  kVersion,
};

// An option of the window's toolkit, handed on to it: "-platform" (also written "--platform").
struct ToolkitOption {
  std::string_view name;
  bool takes_value;  // the next argument, whatever it looks like
};

// --load and the options that shape it.
struct LoadRequest {
  std::string image;  // a file, or the name of a carried image (B6INT, BLINKPA4, CHECK)
  std::optional<ImageFormat> format;      // --format; otherwise its content tells
  AddressRange range = kLoadableRam;      // --range
  std::optional<std::uint8_t> prom_type;  // --prom-type: whose CPU control register to use
};

// --hold, --run, --read and --write, with what shapes them.
struct MemoryCommand {
  enum class Kind { kHold, kRun, kRead, kWrite } kind = Kind::kRead;
  AddressRange range;                     // --read FIRST-LAST
  std::uint16_t address = 0;              // --write ADDR=HEXBYTES
  std::vector<std::uint8_t> bytes;        // not empty, ending at 0xFFFF at the latest
  std::optional<std::string> output;      // --output FILE with --read: the raw bytes
  std::optional<std::uint8_t> prom_type;  // --prom-type: whose CPU control register
};

// --no-window and the options that end or pace it. The interval is the window's by default and
// never shorter than the window's shortest.
inline constexpr unsigned kMaximumRecordIntervalMs = 86'400'000;  // a day
struct RecordRequest {
  std::chrono::milliseconds interval{PollIntervalMs(kFormTimerIntervalMs)};  // start to start
  std::optional<std::uint64_t> count{};                 // --count: the ticks to run
  std::optional<std::chrono::milliseconds> duration{};  // --duration: no tick starts after it
};

struct CommandLine {
  Action action = Action::kWindow;
  std::optional<std::string> log_path;  // --log FILE: the polls are appended to FILE
  std::vector<std::string> toolkit_arguments;  // the toolkit's options found, with their values
  std::optional<LoadRequest> load;             // --load IMAGE: load it before anything else
  // The board and the commands on it.
  std::optional<std::string> device;    // --device, as ParseBoardSelector takes it
  std::optional<MemoryCommand> memory;  // with kMemory
  std::optional<RecordRequest> record;         // with kRecord
  // The watch list, as given; resolved once the files are read (watch.h).
  std::vector<std::string> watch_entries;    // --watch, in order
  std::optional<std::string> watch_file;   // --watch-file FILE
  std::optional<std::string> symbol_file;  // --symbols FILE
  // Set when the arguments make no sense; the rest is then meaningless.
  std::optional<std::string> error;
};

// `arguments` are the program's arguments without the program name. --log takes the next argument
// as its FILE whatever it looks like, or the text after "--log="; so do --load, --format, --range
// and --prom-type with their values. The later of two such options wins; --help (also -h, -? and
// /?) and --version win over the rest, the earlier of them over the later. With --load the action
// is kLoad unless --print (kPrint), or --log or --window (kWindow) ask for more; --format, --range
// and --prom-type need --load. --no-window (kRecord) needs --log and excludes --print and
// --window; --interval, --count and --duration need --no-window. --list (kList) and --hold,
// --run, --read, --write (kMemory; one of them) take no other mode; --device goes with every
// mode, --output with --read alone, --prom-type also with --hold, --run and --write. --watch,
// --watch-file and --symbols go with --print, --log and --no-window (and the window). Arguments
// that `toolkit_options` names are kept for the toolkit; any other argument is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ToolkitOption> toolkit_options = {});

// Each a whole text of lines ending in "\n".
std::string HelpText();
std::string VersionText();
// The line for a command line error, ending in "\n".
std::string CommandLineErrorText(const std::string& error);

}  // namespace wiremon
