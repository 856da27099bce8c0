#include "command_line.h"

#include <gtest/gtest.h>

namespace wiremon {
namespace {

struct ParseCase {
  std::vector<std::string> arguments;
  Action action;
  std::optional<std::string> log_path;
  std::optional<std::string> error;
};

TEST(ParseCommandLine, Cases) {
  const ParseCase cases[] = {
      {{}, Action::kWindow, std::nullopt, std::nullopt},
      {{"--print"}, Action::kPrint, std::nullopt, std::nullopt},
      {{"--log", "a.csv"}, Action::kWindow, "a.csv", std::nullopt},
      {{"--log=a.csv", "--print"}, Action::kPrint, "a.csv", std::nullopt},
      {{"--print", "--log", "--print"}, Action::kPrint, "--print", std::nullopt},
      {{"--log", "a.csv", "--log", "b.csv"}, Action::kWindow, "b.csv", std::nullopt},
      {{"--version", "--help"}, Action::kVersion, std::nullopt, std::nullopt},
      {{"--print", "--help"}, Action::kHelp, std::nullopt, std::nullopt},
      {{"--log"}, Action::kWindow, std::nullopt, "--log needs a file name"},
      {{"--log="}, Action::kWindow, std::nullopt, "--log needs a file name"},
      {{"--log", ""}, Action::kWindow, std::nullopt, "--log needs a file name"},
      {{"--Print"}, Action::kWindow, std::nullopt, "unknown argument '--Print'"},
      {{"--help", "x"}, Action::kWindow, std::nullopt, "unknown argument 'x'"},
      {{"-"}, Action::kWindow, std::nullopt, "unknown argument '-'"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.log_path, c.log_path);
    EXPECT_TRUE(line.toolkit_arguments.empty());
  }
}

TEST(ParseCommandLine, KeepsTheToolkitsOptionsForIt) {
  constexpr ToolkitOption kOptions[] = {{"-platform", true}, {"-reverse", false}};
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> toolkit_arguments;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{"-platform", "offscreen", "--print"}, {"-platform", "offscreen"}, std::nullopt},
      {{"--platform", "--log", "-reverse"}, {"--platform", "--log", "-reverse"}, std::nullopt},
      {{"-platform"}, {}, "-platform needs a value"},
      {{"-reverse", "x"}, {}, "unknown argument 'x'"},
      {{"---reverse"}, {}, "unknown argument '---reverse'"},
      {{"-Reverse"}, {}, "unknown argument '-Reverse'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments, kOptions);
    EXPECT_EQ(line.error, c.error);
    if (!c.error) {
      EXPECT_EQ(line.toolkit_arguments, c.toolkit_arguments);
    }
  }
}

TEST(CommandLineTexts, EndInOneLineEnd) {
  for (const std::string& text : {HelpText(), VersionText(), CommandLineErrorText("x")}) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
  }
  EXPECT_EQ(CommandLineErrorText("x").find('\n'), CommandLineErrorText("x").size() - 1);
}

}  // namespace
}  // namespace wiremon
