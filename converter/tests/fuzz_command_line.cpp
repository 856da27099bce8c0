// libFuzzer target: the command line. The input is the argument list, arguments separated by NUL
// bytes. Options that parse are run on an empty image, and the output must read back as one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "output_check.h"

namespace {

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "command-line property broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }

  const ParseResult parsed = parse_options(args);
  const auto* options = std::get_if<ConversionOptions>(&parsed);
  if (options == nullptr) return 0;
  if (!options->output_name) broken("no output name");
  if (options->memsize > 0xFFFF && options->memsize != 0x10000) broken("memsize beyond 16 bits");

  Image empty;
  empty.size = options->memsize;
  const auto written = write_output(*options, empty, DateTimeText{"date", "time"});
  const auto* out = std::get_if<Output>(&written);
  if (out == nullptr) return 0;
  if (const auto fault = check_output(*options, MemoryImage(options->memsize), out->bytes,
                                      RunCounters{out->bytes_written, out->code_bytes})) {
    broken(*fault);
  }
  return 0;
}
