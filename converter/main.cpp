// imgpack: converts one firmware image (Intel HEX, BIX or IIC) into BIX, IIC or A51, or describes
// one.
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"
#include "conversion.h"
#include "formatted_text.h"
#include "imgpack.h"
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

[[noreturn]] void fatal_error(const imgpack::Failure& failure,
                              const std::string& source_name = {}) {
  WriteStandardError(imgpack::failure_text(failure, source_name));
  std::exit(kExitError);
}

// Standard output or standard error, as the lines of a run go to one of them; it remembers
// whether a write failed.
class Stream {
 public:
  explicit Stream(bool error) : error_(error) {}

  void put(std::string_view text) {
    if (!(error_ ? WriteStandardError(text) : WriteStandardOutput(text)).empty()) failed_ = true;
  }

  // The exit code of a run whose last words went here: an output that could not be written must
  // not end with exit code 0.
  int finish() const {
    if (!failed_) return EXIT_SUCCESS;
    WriteStandardError(std::string("Error: Unable to write ") +
                       (error_ ? "standard error" : "standard output") + ".\n");
    return kExitError;
  }

 private:
  bool error_;
  bool failed_ = false;
};

// --describe: the description alone on standard output, no banner, so that scripts read it.
int describe(const DescribeRequested& request) {
  const auto result = describe_source(request);
  if (const auto* failure = std::get_if<imgpack::Failure>(&result)) {
    fatal_error(*failure, request.source_name);
  }
  Stream out(false);
  out.put(std::get<std::string>(result));
  return out.finish();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A write beyond the file size limit must fail and be reported, not end the process silently.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const ParseResult parsed = parse_options(program_arguments(argc, argv));
  if (std::holds_alternative<VersionRequested>(parsed)) {
    Stream out(false);
    out.put(kBanner[1]);
    return out.finish();
  }
  if (const auto* request = std::get_if<DescribeRequested>(&parsed)) return describe(*request);
  const auto* options = std::get_if<ConversionOptions>(&parsed);
  // An output that is standard output itself carries the image alone.
  // Written at once, unbuffered: the output may be the console's device (-O /dev/tty), and the
  // banner must be out before it.
  Stream console(options != nullptr && names_standard_output(*options->output_name));

  for (const char* line : kBanner) console.put(line);

  if (std::holds_alternative<HelpRequested>(parsed)) {
    console.put(help_text());  // standard output: no output file was named
    return console.finish();
  }
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    fatal_error(imgpack::Failure{error->message, {}, {}, error->where});
  }
  WriteStandardError(options->notes);

  std::string warnings;
  const auto result = convert(*options, warnings);
  WriteStandardError(warnings);
  if (const auto* failure = std::get_if<imgpack::Failure>(&result)) {
    fatal_error(*failure, options->source_name.value_or(""));
  }

  const imgpack::Output& written = std::get<imgpack::Output>(result);
  if (written.bytes_written != 0) {
    console.put(formatted("%d Bytes written.\n", written.bytes_written));
    console.put(formatted("Total Code Bytes = %d\n", written.code_bytes));
  }
  console.put("Conversion completed successfully.\n");
  return console.finish();
}
