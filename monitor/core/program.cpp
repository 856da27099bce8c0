/*
 * Turns the command line into either an exit code or a Start that the window's front end carries
 * on with. StartProgram settles help, version, the board list and memory requests first, then
 * prepares the watch list and the log, then loads firmware, and last records or makes a single
 * reading. A bad watch entry or log path therefore ends the program before a load begins. Helpers
 * pass failures back as text or exit codes, and Answered turns a failed write to standard output
 * into kExitError.
 */
#include "program.h"

#include <algorithm>
#include <cstdlib>

#include "board_session.h"
#include "console.h"
#include "local_clock.h"
#include "memory_command.h"
#include "poll.h"
#include "poll_report.h"
#include "recording_wait.h"
#include "text_file.h"
#include "watch_read.h"

namespace wiremon {
namespace {

void ReportLogState(std::string_view line) { WriteStandardError(line); }

Start Ended(int exit_code) {
  Start start;
  start.exit_code = exit_code;
  return start;
}

// Ends the program with `exit_code` once its answer is written (`failure` is why it could not
// be, "" when it was), with kExitError when it could not.
Start Answered(const std::string& failure, int exit_code) {
  if (failure.empty()) return Ended(exit_code);
  WriteStandardError("wiremon: cannot write the standard output: " + failure + "\n");
  return Ended(kExitError);
}

// The largest watch file read.
constexpr std::size_t kMaximumWatchFileSize = 1u << 20;

// The watch list that `command` asks for: its --watch entries, then the lines of its --watch-file;
// with --symbols alone every variable the memory request reaches. Empty without any of them.
// Nothing when a file cannot be read or an entry is wrong; then `error` says why.
std::optional<std::vector<WatchedValue>> WatchList(const CommandLine& command, std::string& error) {
  std::optional<SymbolTable> symbols;
  if (command.symbol_file) {
    const auto text = ReadTextFile(*command.symbol_file, kMaximumSymbolFileSize, error);
    if (!text) return std::nullopt;
    symbols = ParseSymbolFile(*text);
    if (!symbols) {
      error = "'" + *command.symbol_file +
              "' is neither an sdcc debug file (.cdb, from --debug) nor a linker map (.map)";
      return std::nullopt;
    }
  }
  // Null without --symbols, which is how the two parsers below learn that there is no symbol
  // table.
  const SymbolTable* table = symbols ? &*symbols : nullptr;
  std::vector<WatchedValue> values;
  for (const std::string& entry : command.watch_entries) {
    auto value = ParseWatchEntry(entry, table, error);
    if (!value) {
      error = "--watch " + error;
      return std::nullopt;
    }
    values.push_back(std::move(*value));
  }
  if (command.watch_file) {
    const auto text = ReadTextFile(*command.watch_file, kMaximumWatchFileSize, error);
    if (!text) return std::nullopt;
    auto file_values = ParseWatchFile(*text, *command.watch_file, table, error);
    if (!file_values) return std::nullopt;
    values.insert(values.end(), file_values->begin(), file_values->end());
  }
  // Tests the options and not `values`, so a watch file that yields no entries gives an empty list
  // instead of the reachable variables.
  if (symbols && command.watch_entries.empty() && !command.watch_file) {
    values = ReachableVariables(*symbols);
    if (values.empty()) {
      error = "'" + *command.symbol_file +
              "' names no variable that the memory request 0xA0 reaches; declare them __xdata "
              "(in external RAM), or name addresses with --watch";
      return std::nullopt;
    }
  }
  return values;
}

int Load(const LoadRequest& request, HostDriver& driver, const std::optional<BoardSelector>& device,
         const CarriedImageLookup& carried) {
  // The board is passed as a callback, so RunLoad decides when to hold it, not this call.
  return RunLoad(
      request, [&] { return HoldBoardForWriting(driver, device, "nothing was loaded"); }, carried);
}

// Sets `reader` to the board that `device` names; true when one matches.
bool ReadFrom(ControllerReader& reader, const std::optional<BoardSelector>& device) {
  bool found = false;
  // The reader gets the returned path even when nothing matched, so a reading is still tried;
  // `found` then only helps to word its failure.
  reader.UseDevice(PathForReading(reader.Driver(), device, reader.DevicePath(), found));
  return found;
}

}  // namespace

Start StartProgram(const std::vector<std::string>& arguments, ControllerReader& reader,
                   std::span<const ToolkitOption> toolkit_options,
                   const CarriedImageLookup& carried) {
  const CommandLine command = ParseCommandLine(arguments, toolkit_options);
  if (command.error || command.action != Action::kWindow || command.load) UseParentConsole();
  if (command.error) {
    (void)WriteEnding(CommandLineErrorText(*command.error), Ending::kError);
    return Ended(kExitError);
  }
  switch (command.action) {
    case Action::kHelp: return Answered(WriteEnding(HelpText(), Ending::kAnswer), 0);
    case Action::kVersion: return Answered(WriteEnding(VersionText(), Ending::kAnswer), 0);
    case Action::kWindow:
    case Action::kPrint:
    case Action::kLoad:
    case Action::kList:
    case Action::kMemory:
    case Action::kRecord: break;
  }

  // The board.
  std::string device_error;
  const std::optional<BoardSelector> device =
      BoardSelectorFrom(command.device, std::getenv(kDeviceVariable), device_error);
  // device_error alone tells a failure; an empty `device` goes on to the calls below.
  if (!device_error.empty()) {
    (void)WriteEnding(CommandLineErrorText(device_error), Ending::kError);
    return Ended(kExitError);
  }
  HostDriver& driver = reader.Driver();
  if (command.action == Action::kList) {
    return Answered(WriteStandardOutput(BoardListText(MatchingBoards(driver, device))), 0);
  }
  if (command.memory) return Ended(RunMemoryCommand(*command.memory, driver, device));

  std::string watch_error;
  const std::optional<std::vector<WatchedValue>> watch = WatchList(command, watch_error);
  if (!watch) {
    // A plain window start has not attached to the console above, so it is done here before the
    // reason is written.
    UseParentConsole();
    WriteStandardError("wiremon: " + watch_error + "\n");
    return Ended(kExitError);
  }

  Start start;
  start.open_window = command.action == Action::kWindow;
  start.watch = *watch;
  start.toolkit_arguments = command.toolkit_arguments;
  if (command.log_path) {
    std::string error;
    start.log_file = LogFile::Open(*command.log_path, error);
    if (!start.log_file) {
      (void)WriteEnding("wiremon: cannot open the log " + error + "\n", Ending::kError);
      return Ended(kExitError);
    }
    // The log borrows the file. The file sits behind a unique_ptr, so its address holds when
    // `start` is moved out to the caller.
    start.log = std::make_unique<ReadingLog>(*start.log_file, &LocalNow, &ReportLogState);
  }
  if (command.load && start.open_window) {
    // Runs after this function has returned, so it copies the device, the request and `carried`;
    // only `reader` is held by reference and has to outlive the Start.
    start.load = [&reader, device, request = *command.load, carried] {
      const int loaded = Load(request, reader.Driver(), device, carried);
      // The reader is pointed at a board only after a good load. The first tick relies on this, as
      // the return below skips the ReadFrom further down.
      if (loaded == 0) ReadFrom(reader, device);
      return loaded;
    };
    return start;
  }
  if (command.load) {
    const int loaded = Load(*command.load, driver, device, carried);
    // After a good load the other actions go on to record or read.
    if (loaded != 0 || command.action == Action::kLoad) return Ended(loaded);
  }
  const bool found = ReadFrom(reader, device);
  if (start.open_window) return start;
  if (command.record) {
    SystemRecordingWait wait;
    // start.log is dereferenced, so a recording command has to come with a log path.
    return Ended(RunRecording(reader, *start.log, *command.record, wait, start.watch) ? 0
                                                                                      : kExitError);
  }
  if (!start.watch.empty()) {
    const WatchReadings readings = ReadWatch(driver, reader.DevicePath(), start.watch);
    // Logged before printing, so a failed standard output does not cost the log its line. Without
    // a log this counts as logged.
    const bool logged = !start.log || start.log->RecordWatch(start.watch, readings);
    const auto answered = std::count_if(readings.begin(), readings.end(),
                                        [](const auto& bytes) { return bytes.has_value(); });
    // Exit code 0 needs an answer for every value: with 3 of 4 answered it is kExitReadFailed.
    Start printed = Answered(WriteStandardOutput(WatchReport(start.watch, readings)),
                            answered == std::ssize(readings) ? 0 : kExitReadFailed);
    if (answered == 0 && !found) WriteStandardError(NoBoardText(device, ""));
    return logged ? std::move(printed) : Ended(kExitError);
  }

  NoView no_view;
  const TickReadings readings = Poll(reader, no_view, ".");
  const bool logged = !start.log || start.log->Record(readings);
  Start printed = Answered(WriteStandardOutput(PollReport(readings)),
                           AllAnswered(readings) ? 0 : kExitReadFailed);
  // A board that answered is there, whether or not the driver can list it.
  const bool none_answered = std::none_of(readings.answered.begin(), readings.answered.end(),
                                          [](bool answered) { return answered; });
  // A failed write has set kExitError instead and told its own reason, so this message is then
  // left out.
  if (printed.exit_code == kExitReadFailed && !found && none_answered) {
    WriteStandardError(NoBoardText(device, ""));
  }
  // A log failure outranks the exit code of the reading itself.
  return logged ? std::move(printed) : Ended(kExitError);
}

}  // namespace wiremon
