#pragma once
// The start of wiremon common to its front ends: the command line, --help, --version, --print,
// the opening of the log and the recording without a window, all before any window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "controller_reader.h"
#include "exit_codes.h"
#include "load_command.h"
#include "log_file.h"
#include "reading_log.h"
#include "watch.h"

namespace wiremon {

struct Start {
  bool open_window = false;  // false: the program ends with exit_code
  int exit_code = 0;
  // With the window and --log: the log its ticks go to. The file first, the log borrows it.
  std::unique_ptr<LogFile> log_file;
  std::unique_ptr<ReadingLog> log;
  std::vector<std::string> toolkit_arguments;  // with the window: for its toolkit
  std::vector<WatchedValue> watch;             // the watch list; empty: the fixed range
  // With the window and --load: the load, for the front end to run while its window says so,
  // before the first tick. 0 when the firmware runs and the reader is set to poll; else the exit
  // code the program ends with, the reason on standard error.
  std::function<int()> load;
};

// Does what `arguments` (without the program name) ask for short of the window, writing through
// console.h: a load first, when asked for (its image or a log that cannot be opened stop the
// program before anything is sent; with the window, Start::load runs it). `reader` is used for
// --load (its driver and path) and
// --print and --no-window; `toolkit_options` are the window toolkit's own; `carried` finds the
// carried images.
Start StartProgram(const std::vector<std::string>& arguments, ControllerReader& reader,
                   std::span<const ToolkitOption> toolkit_options = {},
                   const CarriedImageLookup& carried = {});

}  // namespace wiremon
