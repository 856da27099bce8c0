/*
 * Turns the program's arguments into one CommandLine and builds the help, version and error texts.
 * A loop takes the arguments in order, checks their values through the small parsers at the top
 * and stores them; checks across options follow, and the action is chosen last. The parsers return
 * nothing for bad text, and the loop words the message. The first thing found wrong ends the
 * parse. --help or --version skips the checks across options but not the loop, so a malformed
 * argument beside them is still an error.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "device_choice.h"
#include "exit_codes.h"
#include "imgpack.h"
#include "korvo_board.h"
#include "load_command.h"
#include "poll.h"

namespace wiremon {

namespace {

// The result holds nothing but the error: what was parsed before it is dropped, and `action` stays
// at its default kWindow, so a caller must look at `error` before `action`.
CommandLine Wrong(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

// A name is listed with one dash, so "--platform" matches "-platform" once its first dash is cut
// off. The pointer returned leads into `options` and is good no longer than that array; null means
// no match.
const ToolkitOption* FindToolkitOption(std::string_view argument,
                                       std::span<const ToolkitOption> options) {
  for (const ToolkitOption& option : options) {
    if (argument == option.name || (argument.starts_with('-') && argument.substr(1) == option.name)) {
      return &option;
    }
  }
  return nullptr;
}

// Hexadecimal digits, with or without "0x", up to `limit`.
std::optional<unsigned> HexNumber(std::string_view text, unsigned limit) {
  // Just one prefix is cut off: "0x" alone leaves empty text, and in "0x0x10" the parse stops at
  // the second x; both are refused.
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no digit and still reports success, so `end`
  // must reach the end of the text: "12G" parses as 0x12 and is refused here. Too many digits for
  // `unsigned` come back as an error, not as a wrapped value.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

// Splits at the first dash; a second one lands in LAST, where HexNumber refuses it, as it does an
// empty side. FIRST may equal LAST, but "20-10" is refused, so a range from here has first <=
// last. The limit 0xFFFF keeps the casts from losing bits.
std::optional<AddressRange> ParseRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = HexNumber(text.substr(0, dash), 0xFFFF);
  const auto last = HexNumber(text.substr(dash + 1), 0xFFFF);
  if (!first || !last || *first > *last) return std::nullopt;
  return AddressRange{static_cast<std::uint16_t>(*first), static_cast<std::uint16_t>(*last)};
}

std::optional<ImageFormat> ParseFormat(std::string_view text) {
  if (text == "hex") return ImageFormat::kHex;
  if (text == "bix") return ImageFormat::kBix;
  if (text == "iic") return ImageFormat::kIic;
  return std::nullopt;
}

// ADDR=HEXBYTES: a hexadecimal address, then pairs of hexadecimal digits that end by 0xFFFF.
std::optional<MemoryCommand> ParseWrite(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const auto address = HexNumber(text.substr(0, equals), 0xFFFF);
  const std::string_view digits = text.substr(equals + 1);
  // The end is checked as one past the last byte: FFFF=AA gives 0xFFFF + 1 = 0x10000 and passes,
  // FFFF=AABB gives 0x10001 and fails. The loop below reads two characters at a time and relies on
  // the even length.
  if (!address || digits.empty() || digits.size() % 2 != 0 ||
      *address + digits.size() / 2 > 0x10000) {
    return std::nullopt;
  }
  MemoryCommand command;
  command.kind = MemoryCommand::Kind::kWrite;
  command.address = static_cast<std::uint16_t>(*address);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned byte = 0;
    const char* const first = digits.data() + i;
    // Each pair must be used up whole: in "4G" or "0x" from_chars stops after one character, and
    // the write is refused. So the bytes take no "0x" in front, though the address may have one.
    const auto [end, error] = std::from_chars(first, first + 2, byte, 16);
    if (error != std::errc{} || end != first + 2) return std::nullopt;
    command.bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return command;
}

// Recording without a window: the values of --interval, --count and --duration.

// Decimal digits alone, from `least` to `most`.
std::optional<std::uint64_t> DecimalNumber(std::string_view text, std::uint64_t least,
                                           std::uint64_t most) {
  std::uint64_t value = 0;
  // For an unsigned type from_chars takes no sign and no leading space, so "-5" and "+5" fail
  // rather than wrap. A number past 64 bits is an error as well, which lets --count pass the
  // largest uint64_t as `most`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < least ||
      value > most) {
    return std::nullopt;
  }
  return value;
}

// Seconds, a decimal fraction allowed, more than 0 and at most kMaximumDurationSeconds; rounded up
// to whole milliseconds.
constexpr double kMaximumDurationSeconds = 1e9;
std::optional<std::chrono::milliseconds> Seconds(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // from_chars also reads "inf" and "nan". The range test is a negated whole so that nan, which
  // fails both comparisons, is refused too. The fixed format takes no exponent: "1e3" leaves "e3"
  // unread and fails.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !(value > 0 && value <= kMaximumDurationSeconds)) {
    return std::nullopt;
  }
  // Rounding up keeps a tiny duration from becoming 0: 0.0004 gives 0.4 and so 1 ms. The limit of
  // 1e9 seconds makes at most 1e12 ms, which fits `long long`.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(value * 1000)));
}

}  // namespace

// Options whose meaning hangs on others wait in locals until the loop is done: --prom-type, for
// one, may belong to a load or to a memory command. The checks after the loop run in a fixed
// order, and the first that fails gives the message.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ToolkitOption> toolkit_options) {
  CommandLine line;
  bool print = false;
  bool window = false;
  std::optional<Action> info;  // --help or --version, whichever came first
  LoadRequest load;
  std::optional<std::string> load_image;
  std::optional<std::string> shaping;  // the first of --format, --range, --prom-type given
  // The board and the commands on it.
  std::optional<std::string> load_shaping;  // the first of --format, --range given
  bool list = false;
  std::vector<MemoryCommand> memory;
  std::optional<std::string> output;
  bool no_window = false;
  RecordRequest record;
  std::optional<std::string> pacing;  // the first of --interval, --count, --duration given
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // This views the string at its own index, so it stays valid when `takes` or a branch moves `i`
    // on to a value.
    const std::string_view argument = arguments[i];
    // The value of `option` as the next argument or after "=": nothing when this is not it.
    std::optional<std::string> value;
    bool missing = false;
    // Tells whether `argument` is `option`, and on a match leaves either a value or `missing` set.
    // It takes the next argument by advancing `i`, so that one is not parsed as an option itself:
    // in "--load --print" the image is "--print". A branch must test `missing` before it touches
    // `value`, which is then unset.
    const auto takes = [&](std::string_view option) {
      if (argument == option) {
        if (i + 1 == arguments.size()) {
          missing = true;
        } else {
          value = arguments[++i];
        }
        return true;
      }
      // The "=" must follow at once, which keeps --watch from swallowing --watch-file: what is
      // left there starts with "-". "--load=" matches with an empty value, left for the branch to
      // refuse.
      if (argument.starts_with(option) && argument.substr(option.size()).starts_with('=')) {
        value = std::string(argument.substr(option.size() + 1));
        return true;
      }
      return false;
    };
    if (takes("--load")) {
      if (missing || value->empty()) return Wrong("--load needs an image");
      load_image = *value;
    } else if (takes("--format")) {
      // A missing value and a bad one end in the same message; the conditional keeps *value from
      // being read when there is none.
      const auto format = missing ? std::nullopt : ParseFormat(*value);
      if (!format) return Wrong("--format needs hex, bix or iic");
      load.format = format;
      if (!shaping) shaping = "--format";
      if (!load_shaping) load_shaping = "--format";
    } else if (takes("--range")) {
      const auto range = missing ? std::nullopt : ParseRange(*value);
      if (!range) return Wrong("--range needs FIRST-LAST, two hexadecimal addresses in order");
      load.range = *range;
      if (!shaping) shaping = "--range";
      if (!load_shaping) load_shaping = "--range";
    } else if (takes("--prom-type")) {
      const auto type = missing ? std::nullopt : HexNumber(*value, 0xFF);
      if (!type) return Wrong("--prom-type needs a hexadecimal byte");
      load.prom_type = static_cast<std::uint8_t>(*type);
      if (!shaping) shaping = "--prom-type";
    } else if (takes("--device")) {
      if (missing || !ParseBoardSelector(*value)) {
        return Wrong("--device needs VID:PID, BUS:ADDRESS or a device path");
      }
      line.device = *value;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--hold" || argument == "--run") {
      // Every command is collected, rather than the last one kept, so that two of them, even the
      // same one twice, can be refused after the loop.
      memory.emplace_back().kind =
          argument == "--hold" ? MemoryCommand::Kind::kHold : MemoryCommand::Kind::kRun;
    } else if (takes("--read")) {
      const auto range = missing ? std::nullopt : ParseRange(*value);
      if (!range) return Wrong("--read needs FIRST-LAST, two hexadecimal addresses in order");
      memory.emplace_back().range = *range;  // kRead
    } else if (takes("--write")) {
      auto write = missing ? std::nullopt : ParseWrite(*value);
      if (!write) {
        return Wrong(
            "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF");
      }
      memory.push_back(std::move(*write));
    } else if (takes("--output")) {
      if (missing || value->empty()) return Wrong("--output needs a file name");
      output = *value;
    } else if (takes("--watch")) {
      if (missing || value->empty())
        return Wrong("--watch needs a SPEC: ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME");
      line.watch_entries.push_back(*value);
    } else if (takes("--watch-file")) {
      if (missing || value->empty()) return Wrong("--watch-file needs a file name");
      line.watch_file = *value;
    } else if (takes("--symbols")) {
      if (missing || value->empty()) return Wrong("--symbols needs a file name");
      line.symbol_file = *value;
    } else if (argument == "--no-window") {
      no_window = true;
    } else if (takes("--interval")) {
      const auto ms =
          missing ? std::nullopt
                  : DecimalNumber(*value, kMinimumTimerIntervalMs, kMaximumRecordIntervalMs);
      if (!ms) {
        return Wrong("--interval needs a number of milliseconds from " +
                     std::to_string(kMinimumTimerIntervalMs) + " to " +
                     std::to_string(kMaximumRecordIntervalMs));
      }
      record.interval = std::chrono::milliseconds(*ms);
      if (!pacing) pacing = "--interval";
    } else if (takes("--count")) {
      const auto count = missing
                             ? std::nullopt
                             : DecimalNumber(*value, 1, std::numeric_limits<std::uint64_t>::max());
      if (!count) return Wrong("--count needs a number of polls, at least 1");
      record.count = count;
      if (!pacing) pacing = "--count";
    } else if (takes("--duration")) {
      const auto duration = missing ? std::nullopt : Seconds(*value);
      if (!duration) return Wrong("--duration needs a number of seconds, more than 0");
      record.duration = duration;
      if (!pacing) pacing = "--duration";
    } else if (argument == "--window") {
      window = true;
    } else if (argument == "--print") {
      print = true;
    } else if (argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?") {
      // The first one wins and parsing goes on, so "--help --bogus" is still reported as an
      // unknown argument.
      if (!info) info = Action::kHelp;
    } else if (argument == "--version") {
      if (!info) info = Action::kVersion;
    } else if (argument == "--log") {
      if (i + 1 == arguments.size()) return Wrong("--log needs a file name");
      line.log_path = arguments[++i];
    } else if (argument.starts_with("--log=")) {
      line.log_path = std::string(argument.substr(6));
    } else if (const ToolkitOption* option = FindToolkitOption(argument, toolkit_options)) {
      line.toolkit_arguments.emplace_back(argument);
      if (option->takes_value) {
        if (i + 1 == arguments.size()) return Wrong(std::string(argument) + " needs a value");
        line.toolkit_arguments.push_back(arguments[++i]);
      }
    } else {
      return Wrong("unknown argument '" + std::string(argument) + "'");
    }
    // Checked inside the loop so that an empty name is refused however it was given, even when a
    // later --log would replace it.
    if (line.log_path && line.log_path->empty()) return Wrong("--log needs a file name");
  }
  if (!info) {
    // --no-window is not counted here, as it cannot pass without a log: with --log the log path
    // makes this true, and without it a check further down refuses the line.
    const bool other_mode = load_image || print || window || line.log_path;
    if (memory.size() > 1) return Wrong("choose one of --hold, --run, --read and --write");
    const bool watching = !line.watch_entries.empty() || line.watch_file || line.symbol_file;
    if (list && (other_mode || !memory.empty() || watching)) return Wrong("--list goes alone");
    if (!memory.empty() && watching) {
      return Wrong(
          "--hold, --run, --read and --write go without --watch, --watch-file and --symbols");
    }
    if (!memory.empty() && other_mode) {
      return Wrong(
          "--hold, --run, --read and --write go without --load, --print, --log and --window");
    }
    if (output && (memory.empty() || memory.front().kind != MemoryCommand::Kind::kRead)) {
      return Wrong("--output needs --read");
    }
    // --prom-type was stored in `load`; for --hold, --run and --write it is copied to the command,
    // and `shaping` is cleared so that the --load check below lets it pass. A read leaves
    // `shaping` set, so "--read 0-F --prom-type C2" fails with "--prom-type needs --load".
    const bool prom_type_used =
        !memory.empty() && memory.front().kind != MemoryCommand::Kind::kRead;
    // This case is why `load_shaping` is kept apart: in "--hold --prom-type C2 --range 0-F"
    // `shaping` names --prom-type, which is allowed here, and clearing it would let --range
    // through unnoticed.
    if (prom_type_used && load_shaping) return Wrong(*load_shaping + " needs --load");
    if (prom_type_used) {
      memory.front().prom_type = load.prom_type;
      shaping.reset();
    }
  }
  if (shaping && !load_image && !info) return Wrong(*shaping + " needs --load");
  if (!info) {
    if (pacing && !no_window) return Wrong(*pacing + " needs --no-window");
    if (no_window && !line.log_path) return Wrong("--no-window needs --log FILE");
    if (no_window && (print || window)) {
      return Wrong(std::string("--no-window and ") + (print ? "--print" : "--window") +
                   " exclude each other");
    }
    if (print && line.log_path == "-") {
      return Wrong("--print and --log - both write to the standard output");
    }
  }
  // In this mode the program ends after the load, so no poll would use a watch list.
  const bool load_alone = load_image && !print && !window && !line.log_path && !no_window;
  if (!info && load_alone && (!line.watch_entries.empty() || line.watch_file || line.symbol_file)) {
    return Wrong("--watch, --watch-file and --symbols need --print, --log or --no-window");
  }
  // This and the parts below are filled even beside --help, where the checks were skipped and
  // several memory commands may be present; `action` tells which parts count.
  if (no_window) line.record = record;
  if (load_image) {
    load.image = *load_image;
    line.load = std::move(load);
  }
  if (!memory.empty()) {
    line.memory = std::move(memory.front());
    line.memory->output = output;
  }
  // The order settles overlaps: "--load X --print" gives kPrint with `load` still set, and
  // --no-window is tested before its log path could mean kWindow. The last test gives kWindow for
  // no arguments at all and for "--load X --log F", and kLoad for "--load X" alone.
  line.action = info                                    ? *info
                : list                                  ? Action::kList
                : line.memory                           ? Action::kMemory
                : print                                 ? Action::kPrint
                : no_window                             ? Action::kRecord
                : !line.load || window || line.log_path ? Action::kWindow
                                                        : Action::kLoad;
  return line;
}

// Addresses, limits and most defaults are taken from constants, so the text follows when they
// change. The lines are wrapped by hand around these values, so a longer value may call for a new
// wrap. WIREMON_CARRIED_IMAGES is joined to the literals beside it and must be a string literal
// itself.
std::string HelpText() {
  const auto address = [](unsigned value) {
    return AddressText(static_cast<std::uint16_t>(value));
  };
  // The result is dereferenced without a test, so pass just PROM types that find_prom_type knows.
  const auto control_register = [&](std::uint8_t prom_type) {
    return address(imgpack::find_prom_type(prom_type)->release_address);
  };
  const auto code = [](int exit_code) { return std::to_string(exit_code); };
  const std::string board_id = UsbIdText({korvo::kUsbVendorId, korvo::kUsbProductId});
  return "Usage: wiremon [--log FILE] [--print]\n"
         "       wiremon --no-window --log FILE|- [--interval MS] [--count N]\n"
         "               [--duration SECONDS]\n"
         "       wiremon --load IMAGE [--format FORMAT] [--range FIRST-LAST]\n"
         "               [--prom-type BYTE] [--window | --print | --log FILE]\n"
         "       wiremon --list\n"
         "       wiremon --hold | --run | --read FIRST-LAST [--output FILE]\n"
         "               | --write ADDR=HEXBYTES   [--prom-type BYTE]\n"
         "       any of them with --device SPEC\n"
         "       the window, --print, --log and --no-window with [--watch SPEC]...\n"
         "               [--watch-file FILE] [--symbols FILE]\n"
         "Shows the controller memory 0x" +
         address(kFirstPolledAddress) + "-0x" + address(kFirstPolledAddress + kPolledBytes - 1) +
         " and the temperature of a Korvo board,\n"
         "polled through the host driver at " +
         korvo::kDevicePath +
         ".\n"
         "\n"
         "  --log FILE  append a CSV line to FILE for the first poll and for every poll\n"
         "              whose " +
         std::to_string(kPolledBytes) +
         " bytes differ from the last line written (a new or\n"
         "              empty file starts with a header line; an unanswered read is\n"
         "              an empty field)\n"
         "  --print     poll once, print the bytes and the temperature, and exit:\n"
         "              0 when every read was answered, " +
         code(kExitReadFailed) +
         " when any read failed\n"
         "  --load IMAGE  load IMAGE (a file, or " WIREMON_CARRIED_IMAGES
         " carried by\n"
         "              wiremon) into the controller's RAM, verify it and start it; then\n"
         "              exit, unless --window, --print or --log asks for more\n"
         "  --format hex|bix|iic  the image's format (default: as its content tells)\n"
         "  --range FIRST-LAST  the addresses a load may write (default " +
         address(kLoadableRam.first) + "-" + address(kLoadableRam.last) +
         ")\n"
         "  --prom-type BYTE  the PROM type whose CPU control register holds the CPU in\n"
         "              reset: C2 uses " +
         control_register(0xC2) + ", the others " + control_register(kDefaultPromType) +
         " (default: an IIC image's\n"
         "              own, else " +
         CellText(kDefaultPromType) +
         ")\n"
         "  --no-window  with --log, record without a window (no display needed) until\n"
         "              --count or --duration ends it, or SIGINT, SIGTERM or SIGHUP;\n"
         "              --log - writes the record to the standard output\n"
         "  --interval MS  the poll interval of --no-window, start to start (default " +
         std::to_string(PollIntervalMs(kFormTimerIntervalMs)) + ",\n" +
         "              the window's; at least " + std::to_string(kMinimumTimerIntervalMs) +
         ")\n"
         "  --count N   end --no-window after N polls\n"
         "  --duration SECONDS  end --no-window once SECONDS have passed\n"
         "  --watch SPEC  watch SPEC in place of the fixed range (repeatable): ADDR or\n"
         "              FIRST-LAST (bytes, in hex), NAME=ADDR[:TYPE] with TYPE u8, i8,\n"
         "              u16, i16, u32 or i32 (little-endian; 'be' after it: big-endian),\n"
         "              or NAME[:TYPE], a variable of --symbols\n"
         "  --watch-file FILE  one SPEC a line ('#' starts a comment)\n"
         "  --symbols FILE  the firmware's sdcc debug file (.cdb) or linker map (.map);\n"
         "              alone, watch every variable in external RAM or code\n"
         "  --window    after --load, show the window\n"
         "  --list      list the attached boards that wiremon would use, and whether\n"
         "              this user may open them\n"
         "  --device SPEC  use the board SPEC names: VID:PID (as " +
         board_id +
         "), BUS:ADDRESS\n"
         "              (as 001:004, on Linux) or a device path (on Windows); default\n"
         "              WIREMON_DEVICE, else the first board of the known IDs. Writing\n"
         "              refuses to choose among several\n"
         "  --hold, --run  hold the CPU in reset, or start it (its control register\n"
         "              as --prom-type says)\n"
         "  --read FIRST-LAST  print that memory as a hex dump, or with --output FILE\n"
         "              write its bytes to FILE\n"
         "  --write ADDR=HEXBYTES  write the bytes from ADDR and read them back\n"
         "  --help      show this help and exit (also -h, -? and /?)\n"
         "  --version   show the version and exit\n"
         "\n"
         "Exit code " +
         code(kExitError) +
         ": a wrong argument, a log file that cannot be opened, an output that\n"
         "cannot be written, or an image that cannot be read or holds a byte outside the\n"
         "range. After --load: " +
         code(kExitNoBoard) + " no board or access refused, " + code(kExitVerifyFailed) +
         " verify failed (the CPU\n"
         "stays in reset), " +
         code(kExitBoardLost) +
         " the board was lost during the load.\n"
         "--hold, --run, --read and --write: " +
         code(kExitNoBoard) +
         " no board, several boards, access refused\n"
         "or the board busy, " +
         code(kExitVerifyFailed) + " a write that did not hold, " + code(kExitBoardLost) +
         " the board was lost.\n";
}

std::string VersionText() { return "wiremon " WIREMON_VERSION "\n"; }

// `error` comes without a final stop or newline, as the texts given to Wrong do; the hint and the
// newline are added here.
std::string CommandLineErrorText(const std::string& error) {
  return "wiremon: " + error + " (wiremon --help lists the options)\n";
}

}  // namespace wiremon
