/*
 * Checks how a command line becomes a request. parse_options returns a variant that holds
 * conversion options, a help, version or describe request, or an error, and parse_ok and
 * parse_error unwrap the two most used here. Arguments are taken from left to right: a later
 * switch overrides an earlier one, and an error, a help or a version request ends the scan, so the
 * order within an argument list matters. parse_number and derive_output_name are also tested on
 * their own, for the rules on values and file names.
 */
#include "options.h"

#include <gtest/gtest.h>

using namespace imgpack;

namespace {

// An unexpected error or help request is recorded without stopping the test; default options then
// stand in, so the caller can still compare fields.
ConversionOptions parse_ok(const std::vector<std::string>& args) {
  const ParseResult r = parse_options(args);
  if (const auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << "error: " << e->message;
  if (std::holds_alternative<HelpRequested>(r)) ADD_FAILURE() << "help shown";
  return std::holds_alternative<ConversionOptions>(r) ? std::get<ConversionOptions>(r)
                                                      : ConversionOptions{};
}

// The placeholder makes a comparison with an expected message fail readably when parsing
// succeeded.
std::string parse_error(const std::vector<std::string>& args) {
  const ParseResult r = parse_options(args);
  const auto* e = std::get_if<ParseError>(&r);
  return e ? e->message : "(no error)";
}

// Prefixes choose the base as in C: 020000 is octal, 2 * 8^4 = 8192, and 09 is refused because 9
// is no octal digit. Out-of-range numbers are clamped rather than refused, so 2147483648 gives
// 2147483647. Blanks before or after the digits make the text no number.
TEST(ParseNumber, TakesWholeCNumbersClampedTo32Bits) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0x2000", 8192},
      {"8192", 8192},
      {"020000", 8192},
      {"2131", 2131},
      {"0X1f", 31},
      {"+7", 7},
      {"-1", -1},
      {"0", 0},
      {"-0x10", -16},
      {"00", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999999999999", -2147483647 - 1},
      {"12abc", {}},
      {"abc", {}},
      {"", {}},
      {"0x", {}},
      {"0xg", {}},
      {"09", {}},
      {"  \t42", {}},
      {"42 ", {}},
      {"1d50", {}},
      {"8k", {}},
      {"0x6099zz", {}},
      {"+", {}},
      {"-", {}},
      {"--1", {}},
      {"0x-1", {}},
      {"0b1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

// The switch is named with the prefix typed and its own letter, so the F of -iF is reported as -F.
// The hexadecimal hint appears when the text would be a number with 0x in front: 1d50 and B2 get
// it, 8k does not. A memory size out of range has the same message and differs in the where text.
TEST(ParseOptions, RefusesValuesThatAreNotWhollyNumbersNamingTheSwitch) {
  const struct {
    std::vector<std::string> args;
    const char* where;
  } cases[] = {
      {{"-V", "1d50", "x.hex"}, "-V 1d50: not a number; write 0x1D50 for hexadecimal"},
      {{"-M", "8k", "x.hex"}, "-M 8k: not a number"},
      {{"-iF", "B2", "x.hex"}, "-F B2: not a number; write 0xB2 for hexadecimal"},
      {{"/p", "0x6099zz", "x.hex"}, "/p 0x6099zz: not a number"},
      {{"-C", "-ff", "x.hex"}, "-C -ff: not a number; write -0xFF for hexadecimal"},
      {{"-C", "09", "x.hex"}, "-C 09: not a number; a leading 0 means octal: write 9 for decimal"},
      {{"-C", "", "x.hex"}, "-C : not a number"},
      {{"-M", "0x10001", "x.hex"}, "-M 0x10001: a memory size is 0 to 0x10000 (64 KiB)"},
      {{"-M", "-1", "x.hex"}, "-M -1: a memory size is 0 to 0x10000 (64 KiB)"},
      {{"--describe", "-M", "0x10001", "x.hex"},
       "-M 0x10001: a memory size is 0 to 0x10000 (64 KiB)"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_options(c.args);
    const auto* e = std::get_if<ParseError>(&r);
    ASSERT_NE(e, nullptr) << c.where;
    EXPECT_EQ(e->message, "Invalid value for command line switch.");
    EXPECT_EQ(e->where, c.where);
  }
}

TEST(ParseOptions, MemorySizeUpTo64KiBAndANoteForDecimalIds) {
  EXPECT_EQ(parse_ok({"-M", "0x10000", "x.hex"}).memsize, 0x10000u);
  EXPECT_EQ(parse_ok({"-M", "0", "x.hex"}).memsize, 0u);
  const ConversionOptions o = parse_ok({"-P", "2131", "-V", "0x1D50", "-v", "+10", "x.hex"});
  // 2131 without a prefix is decimal, 0x0853, not the 0x2131 that the digits suggest; the note
  // exists to point this out.
  EXPECT_EQ(o.product_id, 0x0853);
  // -V and -v are the same switch, so the later +10 replaces 0x1D50, and the note for it quotes
  // the letter as typed.
  EXPECT_EQ(o.vendor_id, 0x000A);
  EXPECT_EQ(o.notes,
            "Note: -P 2131 is read as decimal: 0x0853.\n"
            "Note: -v +10 is read as decimal: 0x000A.\n");
  // No note for a 0x prefix or a leading 0, which settle the base, nor for decimal values of -C
  // and -F.
  EXPECT_EQ(parse_ok({"-P", "0x2131", "-V", "02131", "-C", "10", "-F", "178", "x.hex"}).notes, "");
}

// A lone letter or a long name is quoted whole. In a group of several letters the culprit is named
// too, as in -aXi, where a is accepted and X stops the parse.
TEST(ParseOptions, AnUnknownSwitchIsNamedAsTyped) {
  const struct {
    std::vector<std::string> args;
    const char* where;
  } cases[] = {
      {{"--hlep"}, "--hlep: not a switch; imgpack --help lists them"},
      {{"--output", "x", "fw.hex"}, "--output: not a switch; imgpack --help lists them"},
      {{"-X"}, "-X: not a switch; imgpack --help lists them"},
      {{"-aXi", "fw.hex"}, "-aXi: 'X' is not a switch; imgpack --help lists them"},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_options(c.args);
    const auto* e = std::get_if<ParseError>(&r);
    ASSERT_NE(e, nullptr) << c.where;
    EXPECT_EQ(e->message, "Invalid command line switch.");
    EXPECT_EQ(e->where, c.where);
  }
}

// The search for the dot starts after the last slash or backslash, so the dots in out.d and in the
// leading .. are left alone. A name that starts with its first dot has nothing before the cut, so
// .hidden becomes .bix.
TEST(DeriveOutputName, CutsAtTheFirstDotOfTheFileNamePart) {
  const struct {
    const char* source;
    OutputKind kind;
    const char* output;
  } cases[] = {
      {"fw.hex", OutputKind::BIX, "fw.bix"},
      {"fw.new.hex", OutputKind::A51, "fw.a51"},
      {"fw", OutputKind::BIX, "fw.bix"},
      {"..\\fw\\blink.hex", OutputKind::BIX, "..\\fw\\blink.bix"},
      {"out.d/fw.new.hex", OutputKind::IIC, "out.d/fw.iic"},
      {"out.d/fw", OutputKind::BIX, "out.d/fw.bix"},
      {".hidden", OutputKind::BIX, ".bix"},
  };
  for (const auto& c : cases) EXPECT_EQ(derive_output_name(c.source, c.kind), c.output) << c.source;
}

// The ids, first byte and config0 are the values that the header bytes in the IIC writer tests are
// built from.
TEST(ParseOptions, DefaultsMatchTheBootHeaderBlock) {
  const ConversionOptions o = parse_ok({"x.hex"});
  EXPECT_EQ(o.source_name, "x.hex");
  EXPECT_EQ(o.output_name, "x.bix");
  EXPECT_EQ(o.input_kind, InputKind::HEX);
  EXPECT_EQ(o.output_kind, OutputKind::BIX);
  EXPECT_EQ(o.memsize, 0x10000u);
  EXPECT_FALSE(o.bootload);
  EXPECT_FALSE(o.symbol);
  EXPECT_EQ(o.first_byte, 0xB2);
  EXPECT_EQ(o.vendor_id, 0x0547);
  EXPECT_EQ(o.product_id, 0x2131);
  EXPECT_EQ(o.config0, 0x04);
}

// Letters in a group act in order and the last output form wins, so -ai gives IIC while -I -A
// gives A51. -BI sets BIX input and IIC output together; a later B or A changes the output and
// leaves the input and bootload as they were. A value switch ends its group, so the A of -MA has
// no effect. Empty groups are skipped, and of two sources the last one counts.
TEST(ParseOptions, SwitchGroupsAndTheirOddCorners) {
  struct Case {
    std::vector<std::string> args;
    InputKind input;
    OutputKind output;
    bool bootload;
    const char* output_name;
  };
  const Case cases[] = {
      {{"-ai", "x.hex"}, InputKind::HEX, OutputKind::IIC, true, "x.iic"},
      {{"-A", "-I", "x.hex"}, InputKind::HEX, OutputKind::IIC, true, "x.iic"},
      {{"-I", "-A", "x.hex"}, InputKind::HEX, OutputKind::A51, true, "x.a51"},
      {{"-BI", "x.bix"}, InputKind::BIX, OutputKind::IIC, true, "x.iic"},
      {{"-BIB", "x.bix"}, InputKind::BIX, OutputKind::BIX, true, "x.bix"},
      {{"-BI", "-B", "x.bix"}, InputKind::BIX, OutputKind::BIX, true, "x.bix"},
      {{"-bia", "x.bix"}, InputKind::BIX, OutputKind::A51, true, "x.a51"},
      {{"/R", "x.hex"}, InputKind::HEX, OutputKind::BIX, true, "x.bix"},
      {{"-MA", "0x2000", "x.hex"}, InputKind::HEX, OutputKind::BIX, false, "x.bix"},
      {{"-", "/", "x.hex"}, InputKind::HEX, OutputKind::BIX, false, "x.bix"},
      {{"a.hex", "b.hex"}, InputKind::HEX, OutputKind::BIX, false, "b.bix"},
      {{"-O", "-I", "x.hex"}, InputKind::HEX, OutputKind::BIX, false, "-I"},
  };
  for (const Case& c : cases) {
    const ConversionOptions o = parse_ok(c.args);
    EXPECT_EQ(o.input_kind, c.input) << c.args[0];
    EXPECT_EQ(o.output_kind, c.output) << c.args[0];
    EXPECT_EQ(o.bootload, c.bootload) << c.args[0];
    EXPECT_EQ(o.output_name, c.output_name) << c.args[0];
  }
}

// Ids keep 16 bits, config0 and the first byte 8: -1 becomes 0xFFFF, 0x1234 becomes 0x34 and 0x1B6
// becomes 0xB6.
TEST(ParseOptions, ValuesTakeTheirLowBits) {
  EXPECT_EQ(parse_ok({"-M", "0x2000", "x.hex"}).memsize, 8192u);
  EXPECT_EQ(parse_ok({"-P", "2131", "x.hex"}).product_id, 0x0853);
  EXPECT_EQ(parse_ok({"-p", "0x2131", "x.hex"}).product_id, 0x2131);
  EXPECT_EQ(parse_ok({"-V", "-1", "x.hex"}).vendor_id, 0xFFFF);
  EXPECT_EQ(parse_ok({"-C", "0x1234", "x.hex"}).config0, 0x34);
  EXPECT_EQ(parse_ok({"-F", "0x1B6", "x.hex"}).first_byte, 0xB6);
  EXPECT_EQ(parse_ok({"-S", "-A", "x.hex"}).symbol, "-A");
  // The -A was used up as the value of -S, so it does not select A51 output.
  EXPECT_EQ(parse_ok({"-S", "-A", "x.hex"}).output_kind, OutputKind::BIX);
  EXPECT_EQ(parse_ok({"-O", "a.out", "-O", "b.out", "x.hex"}).output_name, "b.out");
}

// Whichever comes first decides: -H before -X gives help, -X before -H gives an error. No
// arguments, or switches such as -I without a source, also lead to help.
TEST(ParseOptions, HelpAndErrorsEndParsingAtOnce) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"/?"}, {"-h"}, {"-H"}, {"-H", "-X"}, {"-A", "-h", "x.hex"}, {"-I"}, {"--help"},
           {"x.hex", "--help", "-X"}}) {
    EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_options(args)))
        << (args.empty() ? "(none)" : args[0]);
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-A", "--version", "-X"}, {"--version", "--help"}}) {
    EXPECT_TRUE(std::holds_alternative<VersionRequested>(parse_options(args))) << args[0];
  }
  EXPECT_EQ(parse_error({"-X", "--help"}), "Invalid command line switch.");
  // The long names must match in case, unlike -h and -H.
  EXPECT_EQ(parse_error({"--Help"}), "Invalid command line switch.");
  EXPECT_EQ(parse_error({"--versions"}), "Invalid command line switch.");
  // As a value it is the value.
  EXPECT_EQ(parse_ok({"-O", "--help", "x.hex"}).output_name, "--help");
  EXPECT_EQ(parse_error({"-X", "-H"}), "Invalid command line switch.");
  EXPECT_EQ(parse_error({"-AZ", "x.hex"}), "Invalid command line switch.");
  EXPECT_EQ(parse_error({"x.hex", "-M"}), "Missing value for command line switch.");
  // The default output is BIX here, so the clash between a source and a codeless type is refused
  // whatever the output form.
  EXPECT_EQ(parse_error({"-F", "0xB0", "x.hex"}),
            "File type mismatch.  Attempted to put code in a codeless PROM type.");
}

TEST(ParseOptions, AnAbsolutePathIsTheSourceOutsideWindows) {
#ifdef _WIN32
  // Every argument that begins with "/" is a switch group there.
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_options({"-I", "/home/me/fw.hex"})));
  // The group starts with t, which is no switch; in the line above, the h of /home asks for help.
  EXPECT_EQ(parse_error({"/tmp/fw.hex"}), "Invalid command line switch.");
#else
  // Outside Windows a further slash after the first marks the argument as a path, which also holds
  // for //fw.hex.
  const struct {
    std::vector<std::string> args;
    const char* source;
    const char* output;
  } cases[] = {
      {{"-I", "/home/me/fw.hex"}, "/home/me/fw.hex", "/home/me/fw.iic"},
      {{"/tmp/fw.hex"}, "/tmp/fw.hex", "/tmp/fw.bix"},
      {{"/srv/fw.hex", "-A"}, "/srv/fw.hex", "/srv/fw.a51"},
      {{"//fw.hex"}, "//fw.hex", "//fw.bix"},
  };
  for (const auto& c : cases) {
    const ConversionOptions o = parse_ok(c.args);
    EXPECT_EQ(o.source_name, c.source);
    EXPECT_EQ(o.output_name, c.output);
  }
#endif
  // Groups without a further "/" keep their meaning everywhere.
  EXPECT_EQ(parse_ok({"/I", "x.hex"}).output_kind, OutputKind::IIC);
  EXPECT_EQ(parse_ok({"/ai", "x.hex"}).output_name, "x.iic");
  // Help ends the parse before the path is looked at.
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_options({"/?", "/tmp/fw.hex"})));
  EXPECT_EQ(parse_error({"/X", "x.hex"}), "Invalid command line switch.");
}

// A codeless type needs no source, because its file is the header alone. Without a source there is
// no name to derive an output name from, so leaving out -O is an error.
TEST(ParseOptions, CodelessTypeWithoutSourceRunsWithTheGivenOutputName) {
  const ConversionOptions o = parse_ok({"-F", "0xB0", "-I", "-O", "hdr.iic"});
  EXPECT_FALSE(o.source_name);
  EXPECT_EQ(o.output_name, "hdr.iic");
  EXPECT_NE(parse_error({"-F", "0xB0", "-I"}), "(no error)");
}

TEST(ParseOptions, IicInputAndTheHeaderFieldsTheCommandLineGives) {
  const ConversionOptions plain = parse_ok({"--iic-input", "-I", "x.iic"});
  EXPECT_EQ(plain.input_kind, InputKind::IIC);
  EXPECT_EQ(plain.output_name, "x.iic");
  // The fields hold defaults in any case, so these flags are what tells a default from a value
  // typed by the user.
  EXPECT_FALSE(plain.given.first_byte || plain.given.vendor_id || plain.given.product_id ||
               plain.given.config0);
  const ConversionOptions all =
      parse_ok({"-F", "0xC2", "-V", "1", "-P", "2", "-C", "3", "--iic-input", "x.iic"});
  EXPECT_TRUE(all.given.first_byte && all.given.vendor_id && all.given.product_id &&
              all.given.config0);
  // Both switches set the input form, and the later one wins.
  EXPECT_EQ(parse_ok({"--iic-input", "-BI", "x.iic"}).input_kind, InputKind::BIX);
  EXPECT_EQ(parse_ok({"-BI", "--iic-input", "x.iic"}).input_kind, InputKind::IIC);
  // Exactly so, like --help.
  EXPECT_EQ(parse_error({"--IIC-input", "x.iic"}), "Invalid command line switch.");
  // Taken as the value of -O, it leaves the input form at HEX.
  EXPECT_EQ(parse_ok({"-O", "--iic-input", "x.hex"}).input_kind, InputKind::HEX);
}

// The kind stays empty unless a switch names the input form, which keeps an assumed HEX apart from
// a requested one. Output switches are accepted without effect, and -F 0xB0 with a source is no
// error here, since nothing is converted.
TEST(ParseOptions, DescribeTakesTheSourceAndTheFormWhenNamed) {
  const struct {
    std::vector<std::string> args;
    const char* source;
    std::optional<InputKind> kind;
    std::uint32_t memsize;
  } cases[] = {
      {{"--describe", "x.hex"}, "x.hex", std::nullopt, 0x10000},
      {{"x.bin", "--describe", "-BI"}, "x.bin", InputKind::BIX, 0x10000},
      {{"--iic-input", "--describe", "x.bin"}, "x.bin", InputKind::IIC, 0x10000},
      {{"--describe", "-M", "0x2000", "-A", "-F", "0xB0", "y"}, "y", std::nullopt, 0x2000},
  };
  for (const auto& c : cases) {
    const ParseResult r = parse_options(c.args);
    const auto* d = std::get_if<DescribeRequested>(&r);
    ASSERT_TRUE(d) << c.args[1];
    EXPECT_EQ(d->source_name, c.source);
    EXPECT_EQ(d->input_kind, c.kind);
    EXPECT_EQ(d->memsize, c.memsize);
  }
  EXPECT_EQ(parse_error({"--describe"}), "No input filename given to describe.");
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_options({"--describe", "--help"})));
}

TEST(ParseOptions, NamesAreTheFilesTheSystemOpens) {
#ifdef _WIN32
  // Windows drops the spaces and dots that end a name's last component.
  EXPECT_EQ(parse_ok({"fw "}).output_name, "fw.bix");
  // The source is trimmed as well, so both names refer to the files that Windows would open.
  EXPECT_EQ(parse_ok({"fw "}).source_name, "fw");
  EXPECT_EQ(parse_ok({"dir.d\\fw. ."}).output_name, "dir.d\\fw.bix");
  EXPECT_EQ(parse_ok({"-A", "-O", "x.a51.", "fw.hex"}).output_name, "x.a51");
  // Windows does not trim names with this prefix, so the trailing dot and space are kept.
  EXPECT_EQ(parse_ok({"-O", "\\\\?\\C:\\x. ", "fw.hex"}).output_name, "\\\\?\\C:\\x. ");
  // Dots that make up the whole component are a folder reference and must survive the trimming.
  EXPECT_EQ(parse_ok({"-O", "..", "fw.hex"}).output_name, "..");
#else
  // Elsewhere a trailing space or dot is part of the name, so the extension goes after the space.
  EXPECT_EQ(parse_ok({"fw "}).output_name, "fw .bix");
  EXPECT_EQ(parse_ok({"-A", "-O", "x.a51.", "fw.hex"}).output_name, "x.a51.");
#endif
}

}  // namespace
