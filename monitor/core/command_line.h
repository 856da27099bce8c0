#pragma once
// wiremon's command line: what the program is asked to do, and the texts of --help and --version.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wiremon {

enum class Action {
  kWindow,   // the window, as without arguments
  kPrint,    // one poll, printed; no window
  kHelp,
  kVersion,
};

// An option of the window's toolkit, handed on to it: "-platform" (also written "--platform").
struct ToolkitOption {
  std::string_view name;
  bool takes_value;  // the next argument, whatever it looks like
};

struct CommandLine {
  Action action = Action::kWindow;
  std::optional<std::string> log_path;  // --log FILE: the polls are appended to FILE
  std::vector<std::string> toolkit_arguments;  // the toolkit's options found, with their values
  // Set when the arguments make no sense; the rest is then meaningless.
  std::optional<std::string> error;
};

// `arguments` are the program's arguments without the program name. --log takes the next argument
// as its FILE whatever it looks like, or the text after "--log=". The later of two --log wins;
// --help and --version win over the rest, the earlier of them over the later. Arguments that
// `toolkit_options` names are kept for the toolkit; any other argument is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ToolkitOption> toolkit_options = {});

// Each a whole text of lines ending in "\n".
std::string HelpText();
std::string VersionText();
// The line for a command line error, ending in "\n".
std::string CommandLineErrorText(const std::string& error);

}  // namespace wiremon
