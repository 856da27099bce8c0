#include "command_line.h"

#include <string_view>

#include "korvo_board.h"

namespace wiremon {

namespace {

CommandLine Wrong(std::string error) {
  CommandLine line;
  line.error = std::move(error);
  return line;
}

const ToolkitOption* FindToolkitOption(std::string_view argument,
                                       std::span<const ToolkitOption> options) {
  for (const ToolkitOption& option : options) {
    if (argument == option.name || (argument.starts_with('-') && argument.substr(1) == option.name)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ToolkitOption> toolkit_options) {
  CommandLine line;
  bool print = false;
  std::optional<Action> info;  // --help or --version, whichever came first
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--print") {
      print = true;
    } else if (argument == "--help") {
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
    if (line.log_path && line.log_path->empty()) return Wrong("--log needs a file name");
  }
  line.action = info ? *info : print ? Action::kPrint : Action::kWindow;
  return line;
}

std::string HelpText() {
  return std::string(
             "Usage: wiremon [--log FILE] [--print]\n"
             "Shows the controller memory 0x0119-0x0140 and the temperature of a Korvo board,\n"
             "polled through the host driver at ") +
         korvo::kDevicePath +
         ".\n"
         "\n"
         "  --log FILE  append a CSV line to FILE for the first poll and for every poll\n"
         "              whose 40 bytes differ from the last line written (a new file\n"
         "              starts with a header line)\n"
         "  --print     poll once, print the bytes and the temperature, and exit:\n"
         "              0 when every read was answered, 3 when any read failed\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "Exit code 2: a wrong argument, or a log file that cannot be written.\n";
}

std::string VersionText() { return "wiremon " WIREMON_VERSION "\n"; }

std::string CommandLineErrorText(const std::string& error) {
  return "wiremon: " + error + " (wiremon --help lists the options)\n";
}

}  // namespace wiremon
