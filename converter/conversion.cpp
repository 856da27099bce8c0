#include "conversion.h"

#include <algorithm>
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

// Large enough for a full 64 KiB image as Intel HEX in one read.
constexpr std::size_t kFirstRead = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::variant<std::string, Failure> read_file(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failure{kCannotOpenInput};
  std::string bytes;
  std::size_t used = 0;
  do {
    bytes.resize(std::max<std::size_t>(kFirstRead, 2 * bytes.size()));
    used += std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
  } while (used == bytes.size());
  if (std::ferror(file.get())) return Failure{kCannotReadInput};
  bytes.resize(used);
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
