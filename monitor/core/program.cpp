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

namespace wiremon {
namespace {

void ReportLogState(std::string_view line) { WriteStandardError(line); }

Start Ended(int exit_code) {
  Start start;
  start.exit_code = exit_code;
  return start;
}

// Ends the program with `exit_code` once `text` is on standard output, with kExitError when it
// cannot be written.
Start Printed(std::string_view text, int exit_code) {
  const std::string failure = WriteStandardOutput(text);
  if (failure.empty()) return Ended(exit_code);
  WriteStandardError("wiremon: cannot write the standard output: " + failure + "\n");
  return Ended(kExitError);
}

int Load(const LoadRequest& request, HostDriver& driver, const std::optional<BoardSelector>& device,
         const CarriedImageLookup& carried) {
  return RunLoad(
      request, [&] { return HoldBoardForWriting(driver, device, "nothing was loaded"); }, carried);
}

// Sets `reader` to the board that `device` names; true when one matches.
bool ReadFrom(ControllerReader& reader, const std::optional<BoardSelector>& device) {
  bool found = false;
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
    WriteStandardError(CommandLineErrorText(*command.error));
    return Ended(kExitError);
  }
  switch (command.action) {
    case Action::kHelp: return Printed(HelpText(), 0);
    case Action::kVersion: return Printed(VersionText(), 0);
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
  if (!device_error.empty()) {
    WriteStandardError(CommandLineErrorText(device_error));
    return Ended(kExitError);
  }
  HostDriver& driver = reader.Driver();
  if (command.action == Action::kList) {
    return Printed(BoardListText(MatchingBoards(driver, device)), 0);
  }
  if (command.memory) return Ended(RunMemoryCommand(*command.memory, driver, device));

  Start start;
  start.open_window = command.action == Action::kWindow;
  start.toolkit_arguments = command.toolkit_arguments;
  if (command.log_path) {
    std::string error;
    start.log_file = LogFile::Open(*command.log_path, error);
    if (!start.log_file) {
      UseParentConsole();
      WriteStandardError("wiremon: cannot open the log " + error + "\n");
      return Ended(kExitError);
    }
    start.log = std::make_unique<ReadingLog>(*start.log_file, &LocalNow, &ReportLogState);
  }
  if (command.load && start.open_window) {
    start.load = [&reader, device, request = *command.load, carried] {
      const int loaded = Load(request, reader.Driver(), device, carried);
      if (loaded == 0) ReadFrom(reader, device);
      return loaded;
    };
    return start;
  }
  if (command.load) {
    const int loaded = Load(*command.load, driver, device, carried);
    if (loaded != 0 || command.action == Action::kLoad) return Ended(loaded);
  }
  const bool found = ReadFrom(reader, device);
  if (start.open_window) return start;
  if (command.record) {
    SystemRecordingWait wait;
    return Ended(RunRecording(reader, *start.log, *command.record, wait) ? 0 : kExitError);
  }

  NoView no_view;
  const TickReadings readings = Poll(reader, no_view, ".");
  const bool logged = !start.log || start.log->Record(readings);
  Start printed = Printed(PollReport(readings), AllAnswered(readings) ? 0 : kExitReadFailed);
  // A board that answered is there, whether or not the driver can list it.
  const bool none_answered = std::none_of(readings.answered.begin(), readings.answered.end(),
                                          [](bool answered) { return answered; });
  if (printed.exit_code == kExitReadFailed && !found && none_answered) {
    WriteStandardError(NoBoardText(device, ""));
  }
  return logged ? std::move(printed) : Ended(kExitError);
}

}  // namespace wiremon
