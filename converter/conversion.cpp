#include "conversion.h"

#include <cstdio>
#include <memory>

#include "a51_format.h"
#include "bix_format.h"
#include "hex_format.h"
#include "iic_format.h"
#include "output_file.h"

namespace {

constexpr const char* kCannotOpenInput = "Unable to open input file.";
constexpr const char* kCannotReadInput = "Unable to read input file.";
constexpr const char* kCannotCreateOutput = "Unable to create output file.";
constexpr const char* kCannotWriteOutput = "Unable to write output file.";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::variant<std::string, Failure> read_file(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failure{kCannotOpenInput};
  std::string bytes;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(file.get())) return Failure{kCannotReadInput};
  return bytes;
}

}  // namespace

std::optional<Failure> load_source(std::string_view file, InputKind kind, MemoryImage& image) {
  if (kind == InputKind::BIX) {
    load_bix(file, image);
    return std::nullopt;
  }
  return load_hex(file, image);
}

std::optional<Failure> write_output(std::string& out, const ConversionOptions& options,
                                    const MemoryImage& image, RunCounters& counters,
                                    const DateTimeText& when) {
  switch (options.output_kind) {
    case OutputKind::BIX: write_bix(out, image, counters); return std::nullopt;
    case OutputKind::IIC: return write_iic(out, options, image, counters);
    case OutputKind::A51: write_a51(out, options, image, counters, when); return std::nullopt;
  }
  return std::nullopt;
}

std::variant<RunCounters, Failure> convert(const ConversionOptions& options) {
  MemoryImage image(options.memsize);
  if (options.source_name) {
    auto file = read_file(*options.source_name);
    if (auto* failure = std::get_if<Failure>(&file)) return *failure;
    if (auto failure = load_source(std::get<std::string>(file), options.input_kind, image)) {
      return *failure;
    }
  }

  OutputFile output;
  if (!output.create(*options.output_name)) return Failure{kCannotCreateOutput};
  std::string bytes;
  RunCounters counters;
  const DateTimeText when =
      options.output_kind == OutputKind::A51 ? local_date_time() : DateTimeText{};
  if (auto failure = write_output(bytes, options, image, counters, when)) return *failure;
  if (!output.commit(bytes)) return Failure{kCannotWriteOutput};
  return counters;
}
