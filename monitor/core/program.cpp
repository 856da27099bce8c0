#include "program.h"

#include "console.h"
#include "local_clock.h"
#include "poll.h"
#include "poll_report.h"

namespace wiremon {
namespace {

// A poll that shows nothing: --print takes the bytes from what it read.
class NoView final : public PollView {
 public:
  void SetCellText(int, std::string_view) override {}
  void SetEditText(std::string_view) override {}
};

void ReportLogFailure(std::string_view line) { WriteStandardError(line); }

Start Ended(int exit_code) {
  Start start;
  start.exit_code = exit_code;
  return start;
}

}  // namespace

Start StartProgram(const std::vector<std::string>& arguments, ControllerReader& reader,
                   std::span<const ToolkitOption> toolkit_options) {
  const CommandLine command = ParseCommandLine(arguments, toolkit_options);
  if (command.error || command.action != Action::kWindow) UseParentConsole();
  if (command.error) {
    WriteStandardError(CommandLineErrorText(*command.error));
    return Ended(kExitError);
  }
  switch (command.action) {
    case Action::kHelp:
      WriteStandardOutput(HelpText());
      return Ended(0);
    case Action::kVersion:
      WriteStandardOutput(VersionText());
      return Ended(0);
    case Action::kWindow:
    case Action::kPrint:
      break;
  }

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
    start.log = std::make_unique<ReadingLog>(*start.log_file, start.log_file->WasEmpty(),
                                             &LocalNow, &ReportLogFailure);
  }
  if (start.open_window) return start;

  NoView no_view;
  const TickReadings readings = Poll(reader, no_view, ".");
  const bool logged = !start.log || start.log->Record(readings);
  WriteStandardOutput(PollReport(readings));
  return Ended(!logged ? kExitError : AllAnswered(readings) ? 0 : kExitReadFailed);
}

}  // namespace wiremon
