/*
 * Pins down ParseCommandLine with tables that pair an argument list with the action, the values or
 * the exact error text it must give. The loops compare the error first and leave a row there if it
 * has one, so the other fields of a rejected line are not held to anything. The tables go from the
 * general options to loading, commands on the board, recording without a window, toolkit options
 * and the watch list, with many rows on which options may go together. One further test checks the
 * line ends of the help, version and error texts.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace wiremon {
namespace {

// In a row with an error, action and log_path are fillers that no check reads.
struct ParseCase {
  std::vector<std::string> arguments;
  Action action;
  std::optional<std::string> log_path;
  std::optional<std::string> error;
};

TEST(ParseCommandLine, Cases) {
  // An option that needs a value takes the next argument whatever it looks like, so --log followed
  // by --print logs to a file named --print and the earlier --print still sets the action. A
  // repeated --log keeps the last name. Between --version and --help the first one given stands,
  // while --help overrides --print. An unknown argument is an error even after --help.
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
    // Names the argument list in a failure, since the rows share the same checks.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.log_path, c.log_path);
    // No toolkit options were passed in, so nothing may be set aside for the toolkit.
    EXPECT_TRUE(line.toolkit_arguments.empty());
  }
}

TEST(ParseCommandLine, LoadAndTheOptionsThatShapeIt) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> error;
    std::optional<ImageFormat> format = std::nullopt;
    // The range expected when a row gives no --range.
    AddressRange range = kLoadableRam;
    std::optional<std::uint8_t> prom_type = std::nullopt;
  };
  // Hexadecimal values may have a 0x prefix and either case: 0x100-1fff is 0x0100 to 0x1FFF, and
  // 0-0 is a valid range of one address. 2000-1FFF runs backwards, 0-10000 ends one past the last
  // 16-bit address, and -1FFF has no first address. A prom type of 100 is 0x100, one more than a
  // byte holds. When both --range and --format lack --load, the error names --range. Asking for
  // help lifts the need for --load. --window or --print beside --load decides the action, and the
  // load is kept with it.
  const Case cases[] = {
      {{"--load", "fw.hex"}, Action::kLoad, std::nullopt},
      {{"--load=B6INT", "--window"}, Action::kWindow, std::nullopt},
      {{"--load", "fw.hex", "--print"}, Action::kPrint, std::nullopt},
      {{"--log", "a.csv", "--load", "fw.hex"}, Action::kWindow, std::nullopt},
      {{"--load", "--print"}, Action::kLoad, std::nullopt},  // a file named --print
      {{"--load", "a", "--format", "bix", "--range", "0x100-1fff", "--prom-type", "C2"},
       Action::kLoad,
       std::nullopt,
       ImageFormat::kBix,
       {0x0100, 0x1FFF},
       0xC2},
      {{"--load", "a", "--format=iic", "--range=0-0", "--prom-type=0xb0"},
       Action::kLoad,
       std::nullopt,
       ImageFormat::kIic,
       {0, 0},
       0xB0},
      {{"--load"}, Action::kLoad, "--load needs an image"},
      {{"--load="}, Action::kLoad, "--load needs an image"},
      {{"--load", "a", "--format", "HEX"}, Action::kLoad, "--format needs hex, bix or iic"},
      {{"--load", "a", "--range", "2000-1FFF"},
       Action::kLoad,
       "--range needs FIRST-LAST, two hexadecimal addresses in order"},
      {{"--load", "a", "--range", "0-10000"},
       Action::kLoad,
       "--range needs FIRST-LAST, two hexadecimal addresses in order"},
      {{"--load", "a", "--range", "-1FFF"},
       Action::kLoad,
       "--range needs FIRST-LAST, two hexadecimal addresses in order"},
      {{"--load", "a", "--prom-type", "100"},
       Action::kLoad,
       "--prom-type needs a hexadecimal byte"},
      {{"--load", "a", "--prom-type"}, Action::kLoad, "--prom-type needs a hexadecimal byte"},
      {{"--range", "0-FF", "--format", "bix"}, Action::kLoad, "--range needs --load"},
      {{"--prom-type", "C2", "--help"}, Action::kHelp, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(line.action, c.action);
    // The help row has no --load, so there is no load to look into.
    if (c.action == Action::kHelp) continue;
    // Must end the test on failure, as the next lines dereference load.
    ASSERT_TRUE(line.load);
    EXPECT_EQ(line.load->format, c.format);
    EXPECT_EQ(line.load->range.first, c.range.first);
    EXPECT_EQ(line.load->range.last, c.range.last);
    EXPECT_EQ(line.load->prom_type, c.prom_type);
  }
  EXPECT_EQ(ParseCommandLine({"--load", "x.iic"}).load->image, "x.iic");
  // Without --load the optional stays empty, which is how a caller tells that there is nothing to
  // load.
  EXPECT_FALSE(ParseCommandLine({"--print"}).load);
  EXPECT_EQ(ParseCommandLine({"--window"}).action, Action::kWindow);
}

TEST(ParseCommandLine, TheBoardAndTheCommandsOnIt) {
  using Kind = MemoryCommand::Kind;
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> error;
    // The default fits the plain command rows; rows for other actions name theirs, and error rows
    // never have it compared.
    Action action = Action::kMemory;
    // Empty means that the line must carry no memory command at all, as with --list.
    std::optional<Kind> kind = std::nullopt;
    std::optional<std::string> device = std::nullopt;
  };
  // Shared by the rows that mix a memory command with loading, printing, logging or the window.
  const char* const alone =
      "--hold, --run, --read and --write go without --load, --print, --log and --window";
  // Written bytes come in pairs of hexadecimal digits and must end by FFFF: FFFF=01 fits, while
  // FFFF=0102 would put its second byte at 0x10000. 123 has an odd digit, and +1 has a sign where
  // a digit belongs. The commands exclude one another, and --list allows --device but not --print
  // or --hold. --prom-type goes with --run without a --load, but not with --read. Help overrides
  // even the clash of --hold and --run.
  const Case cases[] = {
      {{"--list"}, std::nullopt, Action::kList},
      {{"--device", "001:004", "--list"}, std::nullopt, Action::kList, std::nullopt, "001:004"},
      {{"--device=0547:2131"}, std::nullopt, Action::kWindow, std::nullopt, "0547:2131"},
      {{"--device", R"(\\.\korvo-1)", "--print"},
       std::nullopt,
       Action::kPrint,
       std::nullopt,
       R"(\\.\korvo-1)"},
      {{"--load", "a", "--device", "1:4"}, std::nullopt, Action::kLoad, std::nullopt, "1:4"},
      {{"--hold"}, std::nullopt, Action::kMemory, Kind::kHold},
      {{"--run", "--prom-type", "C2"}, std::nullopt, Action::kMemory, Kind::kRun},
      {{"--read", "0-1F"}, std::nullopt, Action::kMemory, Kind::kRead},
      {{"--write=7F00=0102"}, std::nullopt, Action::kMemory, Kind::kWrite},
      {{"--device"}, "--device needs VID:PID, BUS:ADDRESS or a device path"},
      {{"--device", "korvo-0"}, "--device needs VID:PID, BUS:ADDRESS or a device path"},
      {{"--read", "10-0"}, "--read needs FIRST-LAST, two hexadecimal addresses in order"},
      {{"--read"}, "--read needs FIRST-LAST, two hexadecimal addresses in order"},
      {{"--write", "100"},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "100="},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "100=123"},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "100=1G"},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "100=+1"},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "FFFF=0102"},
       "--write needs ADDR=HEXBYTES, a hexadecimal address and byte pairs up to FFFF"},
      {{"--write", "FFFF=01"}, std::nullopt, Action::kMemory, Kind::kWrite},
      {{"--hold", "--run"}, "choose one of --hold, --run, --read and --write"},
      {{"--read", "0-1", "--write", "0=01"}, "choose one of --hold, --run, --read and --write"},
      {{"--hold", "--load", "a"}, alone},
      {{"--print", "--read", "0-1"}, alone},
      {{"--write", "0=01", "--log", "x"}, alone},
      {{"--window", "--run"}, alone},
      {{"--list", "--print"}, "--list goes alone"},
      {{"--list", "--hold"}, "--list goes alone"},
      {{"--output", "x"}, "--output needs --read"},
      {{"--hold", "--output", "x"}, "--output needs --read"},
      {{"--read", "0-1", "--output"}, "--output needs a file name"},
      {{"--read", "0-1", "--prom-type", "C2"}, "--prom-type needs --load"},
      {{"--hold", "--range", "0-1"}, "--range needs --load"},
      {{"--write", "0=01", "--format", "bix"}, "--format needs --load"},
      {{"--hold", "--run", "--help"}, std::nullopt, Action::kHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::kHelp) continue;
    EXPECT_EQ(line.device, c.device);
    // Compares presence both ways, so a memory command that turns up uninvited fails as well as a
    // missing one.
    EXPECT_EQ(line.memory.has_value(), c.kind.has_value());
    // Both are tested because a mismatch above does not end the test, and either dereference would
    // then be undefined.
    if (c.kind && line.memory) {
      EXPECT_EQ(line.memory->kind, *c.kind);
    }
  }
  // The address takes a 0x prefix, the digits take either case, and the bytes keep their written
  // order: 0aFF becomes 0x0A, 0xFF.
  const CommandLine write = ParseCommandLine({"--write", "0x7F00=0aFF", "--prom-type", "c2"});
  ASSERT_TRUE(write.memory);
  EXPECT_EQ(write.memory->address, 0x7F00);
  EXPECT_EQ(write.memory->bytes, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  EXPECT_EQ(write.memory->prom_type, 0xC2);
  // The prom type belongs to the memory command here and must not bring a load into being.
  EXPECT_FALSE(write.load);
  // --output stands before the --read it needs, so that need has to be judged on the whole line
  // and not argument by argument. The range reaches the very last 16-bit address.
  const CommandLine read = ParseCommandLine({"--output=ram.bin", "--read", "E000-FFFF"});
  ASSERT_TRUE(read.memory);
  EXPECT_EQ(read.memory->range.first, 0xE000);
  EXPECT_EQ(read.memory->range.last, 0xFFFF);
  EXPECT_EQ(read.memory->output, "ram.bin");
}

TEST(ParseCommandLine, NoWindowAndTheOptionsThatEndOrPaceIt) {
  using std::chrono::milliseconds;
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> error;
    // The interval expected when none is given, which is also the smallest one accepted.
    milliseconds interval = milliseconds(10);
    // Empty count and duration mean that the line set no such limit.
    std::optional<std::uint64_t> count = std::nullopt;
    std::optional<milliseconds> duration = std::nullopt;
  };
  // The three texts are shared by the rows just outside each option's limits.
  const std::string interval_error =
      "--interval needs a number of milliseconds from 10 to 86400000";
  const std::string count_error = "--count needs a number of polls, at least 1";
  const std::string duration_error = "--duration needs a number of seconds, more than 0";
  // Intervals are whole milliseconds: 10 and 86400000 pass, 9 and 86400001 fail, and 1e3 is no
  // number here. A count may exceed 32 bits, as 4294967296 does, but 18446744073709551616 is 2 to
  // the 64th and no longer fits. Durations are seconds with a fraction: 2.5 becomes 2500 ms, and
  // 0.0001, a tenth of a millisecond, becomes 1 ms rather than 0. 1000000000 seconds is the last
  // one accepted. The final rows hold options that need --no-window or exclude each other, or that
  // would both write to the standard output.
  const Case cases[] = {
      {{"--no-window", "--log", "a.csv"}, std::nullopt},
      {{"--log=-", "--no-window", "--interval", "10", "--count", "1"},
       std::nullopt,
       milliseconds(10),
       1},
      {{"--no-window", "--log", "a", "--interval=86400000", "--count=4294967296", "--duration",
        "2.5"},
       std::nullopt,
       milliseconds(86'400'000),
       std::uint64_t{4294967296},
       milliseconds(2500)},
      {{"--no-window", "--log", "a", "--duration=0.0001"},
       std::nullopt,
       milliseconds(10),
       std::nullopt,
       milliseconds(1)},
      {{"--no-window", "--log", "a", "--duration", "1000000000"},
       std::nullopt,
       milliseconds(10),
       std::nullopt,
       milliseconds(1'000'000'000'000)},
      {{"--no-window", "--log", "a", "--interval", "9"}, interval_error},
      {{"--no-window", "--log", "a", "--interval", "86400001"}, interval_error},
      {{"--no-window", "--log", "a", "--interval", "1e3"}, interval_error},
      {{"--no-window", "--log", "a", "--interval", "-10"}, interval_error},
      {{"--no-window", "--log", "a", "--interval"}, interval_error},
      {{"--no-window", "--log", "a", "--count", "0"}, count_error},
      {{"--no-window", "--log", "a", "--count", "18446744073709551616"}, count_error},
      {{"--no-window", "--log", "a", "--count", "+1"}, count_error},
      {{"--no-window", "--log", "a", "--count="}, count_error},
      {{"--no-window", "--log", "a", "--duration", "0"}, duration_error},
      {{"--no-window", "--log", "a", "--duration", "-1"}, duration_error},
      {{"--no-window", "--log", "a", "--duration", "inf"}, duration_error},
      {{"--no-window", "--log", "a", "--duration", "nan"}, duration_error},
      {{"--no-window", "--log", "a", "--duration", "1000000001"}, duration_error},
      {{"--no-window", "--log", "a", "--duration", "1s"}, duration_error},
      {{"--no-window"}, "--no-window needs --log FILE"},
      {{"--no-window", "--load", "fw.hex"}, "--no-window needs --log FILE"},
      {{"--no-window", "--log", "a", "--print"}, "--no-window and --print exclude each other"},
      {{"--window", "--log", "a", "--no-window"}, "--no-window and --window exclude each other"},
      {{"--log", "a", "--count", "3"}, "--count needs --no-window"},
      {{"--duration", "3", "--interval", "20"}, "--duration needs --no-window"},
      {{"--print", "--log", "-"}, "--print and --log - both write to the standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, c.error);
    if (c.error) continue;
    // All rows without an error use --no-window, so the action is the same for them and is not in
    // the table.
    EXPECT_EQ(line.action, Action::kRecord);
    ASSERT_TRUE(line.record);
    EXPECT_EQ(line.record->interval, c.interval);
    EXPECT_EQ(line.record->count, c.count);
    EXPECT_EQ(line.record->duration, c.duration);
  }
  // Loaded first, then recorded; standard output for the window's log; help wins.
  EXPECT_EQ(ParseCommandLine({"--load", "fw.hex", "--no-window", "--log", "a"}).action,
            Action::kRecord);
  EXPECT_EQ(ParseCommandLine({"--log", "-"}).action, Action::kWindow);
  EXPECT_EQ(ParseCommandLine({"--count", "1", "--help"}).action, Action::kHelp);
  // A log beside the window is no recording, so record stays empty although a log path is set.
  EXPECT_FALSE(ParseCommandLine({"--log", "a"}).record);
}

TEST(ParseCommandLine, KeepsTheToolkitsOptionsForIt) {
  // The flag says whether the option takes a value: -platform consumes the next argument, -reverse
  // does not.
  constexpr ToolkitOption kOptions[] = {{"-platform", true}, {"-reverse", false}};
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> toolkit_arguments;
    std::optional<std::string> error;
  };
  // Options for the toolkit are passed on as typed, with one dash or two, but not three, and their
  // case matters. In the second row --log is the value of --platform, so it goes to the toolkit
  // and starts no log. -reverse takes no value, which leaves x an unknown argument.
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
    // The toolkit's options are the second argument; the other tests leave it out, so there such
    // names are unknown.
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
    // Three line ends in a row would show as two blank lines.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
  }
  // The first line end is also the last character, so an error text is a single line.
  EXPECT_EQ(CommandLineErrorText("x").find('\n'), CommandLineErrorText("x").size() - 1);
}

}  // namespace
}  // namespace wiremon

namespace wiremon {
namespace {

TEST(ParseCommandLine, TheWatchListAsGiven) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> error;
  };
  // The expected text when a memory command meets one of the watch options.
  const std::string memory_error =
      "--hold, --run, --read and --write go without --watch, --watch-file and --symbols";
  // A watch list needs something that reads it: --load with --symbols alone is refused, while
  // adding --print to a load makes it valid. An empty value after the equals sign counts the same
  // as a missing one. Even --list, which takes --device, refuses --symbols.
  const Case cases[] = {
      {{"--print", "--watch", "1800", "--watch=t=1802:u16", "--watch-file", "w", "--symbols=s.cdb"},
       std::nullopt},
      {{"--no-window", "--log", "-", "--symbols", "s.map"}, std::nullopt},
      {{"--load", "fw.hex", "--print", "--watch", "1800"}, std::nullopt},
      {{"--print", "--watch"}, "--watch needs a SPEC: ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME"},
      {{"--print", "--watch="}, "--watch needs a SPEC: ADDR, FIRST-LAST, NAME=ADDR[:TYPE] or NAME"},
      {{"--print", "--watch-file"}, "--watch-file needs a file name"},
      {{"--print", "--symbols="}, "--symbols needs a file name"},
      {{"--list", "--symbols", "s.cdb"}, "--list goes alone"},
      {{"--read", "0-1", "--watch", "1800"}, memory_error},
      {{"--hold", "--watch-file", "w"}, memory_error},
      {{"--load", "fw.hex", "--symbols", "s.cdb"},
       "--watch, --watch-file and --symbols need --print, --log or --no-window"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    // Prints the last argument to identify the row, so a row must have at least one; back() on an
    // empty list is undefined.
    EXPECT_EQ(line.error, c.error) << c.arguments.back();
  }
  const CommandLine line = ParseCommandLine(
      {"--print", "--watch", "1800", "--watch=t=1802:u16", "--watch-file", "w", "--symbols=s"});
  // Repeated --watch options add up in the order given, unlike --log, where the last one wins.
  // Only the first equals sign parts option from value, so --watch=t=1802:u16 gives t=1802:u16.
  EXPECT_EQ(line.watch_entries, (std::vector<std::string>{"1800", "t=1802:u16"}));
  EXPECT_EQ(line.watch_file, "w");
  EXPECT_EQ(line.symbol_file, "s");
  EXPECT_EQ(line.action, Action::kPrint);
}

}  // namespace
}  // namespace wiremon
