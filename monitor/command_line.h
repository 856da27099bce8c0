#pragma once
// wiremon's command line: what the program is asked to do, and the texts of --help and --version.

#include <optional>
#include <string>
#include <vector>

namespace wiremon {

enum class Action {
  kWindow,   // the window, as without arguments
  kPrint,    // one poll, printed; no window
  kHelp,
  kVersion,
};

struct CommandLine {
  Action action = Action::kWindow;
  std::optional<std::string> log_path;  // --log FILE: the polls are appended to FILE
  // Set when the arguments make no sense; the rest is then meaningless.
  std::optional<std::string> error;
};

// `arguments` are the program's arguments without the program name. --log takes the next argument
// as its FILE whatever it looks like, or the text after "--log=". The later of two --log wins;
// --help and --version win over the rest, the earlier of them over the later.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Each a whole text of lines ending in "\n".
std::string HelpText();
std::string VersionText();
// The line for a command line error, ending in "\n".
std::string CommandLineErrorText(const std::string& error);

}  // namespace wiremon
