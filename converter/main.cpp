// imgpack: converts one firmware image (Intel HEX, BIX or IIC) into BIX, IIC or A51, or describes
// one.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion.h"
#include "description.h"
#include "formatted_text.h"
#include "native_names.h"
#include "options.h"
#include "output_file.h"
#include "version.h"

namespace {

const char* const kBanner[] = {
    "Intel Hex file to Korvo Binary file conversion utility\n",
    "imgpack " IMGPACK_VERSION ", free software under the MIT licence: see LICENSE.txt\n",
};

// The help screen as it has always read; the defaults it names are the options' own.
std::string help_text() {
  const ConversionOptions defaults;
  return "\nIMGPACK [-AIBRH?] [-S symbol] [-M memsize] [-C Config0Byte] [-F firstByte] "
         "[-O filename] Source\n\n"
         "    Source - Input filename\n"
         "    A      - Output file in the A51 file format\n"
         "    B      - Output file in the BIX file format (Default)\n"
         "    BI     - Input file in the BIX file format (hex is default)\n" +
         formatted("    C      - Config0 BYTE for RX40 and RX60 (Default = 0x%02X)\n",
                   defaults.config0) +
         formatted("    F      - First byte (0xB0, 0xB2, 0xB6, 0xC0, 0xC2) (Default = 0x%02X)\n",
                   defaults.first_byte) +
         "    H|?    - Display this help screen\n"
         "    I      - Output file in the IIC file format\n"
         "    M      - Maximum memory size, also used as BIX out file size. (Default = 8k)\n"
         "    O      - Output filename\n" +
         formatted("    P      - Product ID (Default = %04X)\n", defaults.product_id) +
         "    R      - Append bootload block to release reset\n"
         "    S      - Public symbol name for linking\n" +
         formatted("    V      - Vendor ID (Default = 0x%04X) \n", defaults.vendor_id) +
         "    --iic-input - Input file in the IIC file format\n"
         "    --describe  - Describe the source instead of converting it\n";
}

constexpr int kExitError = 2;

[[noreturn]] void fatal_error(const Failure& failure, const std::string& source_name = {}) {
  std::fflush(stdout);
  std::fputs(failure_text(failure, source_name).c_str(), stderr);
  std::exit(kExitError);
}

// The exit code of a run whose last words went to stream: an output that could not be written
// must not end with exit code 0.
int finish(std::FILE* stream) {
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return EXIT_SUCCESS;
  std::fprintf(stderr, "Error: Unable to write %s.\n",
               stream == stdout ? "standard output" : "standard error");
  return kExitError;
}

// --describe: the description alone on standard output, no banner, so that scripts read it.
int describe(const DescribeRequested& request) {
  const auto result = describe_source(request);
  if (const auto* failure = std::get_if<Failure>(&result)) {
    fatal_error(*failure, request.source_name);
  }
  std::fputs(std::get<std::string>(result).c_str(), stdout);
  return finish(stdout);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A write beyond the file size limit must fail and be reported, not end the process silently.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const ParseResult parsed = parse_options(program_arguments(argc, argv));
  if (std::holds_alternative<VersionRequested>(parsed)) {
    std::fputs(kBanner[1], stdout);
    return finish(stdout);
  }
  if (const auto* request = std::get_if<DescribeRequested>(&parsed)) return describe(*request);
  const auto* options = std::get_if<ConversionOptions>(&parsed);
  // An output that is standard output itself carries the image alone.
  std::FILE* const console =
      options != nullptr && names_standard_output(*options->output_name) ? stderr : stdout;

  for (const char* line : kBanner) std::fputs(line, console);
  // The output may be the console's device (-O /dev/tty): the banner must be out before it.
  std::fflush(console);

  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(help_text().c_str(), stdout);
    return finish(stdout);
  }
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    fatal_error(Failure{error->message, {}, {}, error->where});
  }
  std::fputs(options->notes.c_str(), stderr);

  std::string warnings;
  const auto result = convert(*options, warnings);
  std::fflush(console);
  std::fputs(warnings.c_str(), stderr);
  if (const auto* failure = std::get_if<Failure>(&result)) {
    fatal_error(*failure, options->source_name.value_or(""));
  }

  const RunCounters& counters = std::get<RunCounters>(result);
  if (counters.bytes_written != 0) {
    std::fprintf(console, "%d Bytes written.\n", counters.bytes_written);
    std::fprintf(console, "Total Code Bytes = %d\n", counters.code_bytes);
  }
  std::fputs("Conversion completed successfully.\n", console);
  return finish(console);
}
