/*
 * Turns BIX, IIC or Intel HEX input into an Image made of runs of bytes, and turns an Image into
 * BIX, IIC or A51 output. Reading goes through a MemoryImage: a loader stores bytes and marks them
 * present, then read() gathers neighbouring present bytes into runs. When the settings name no
 * form, the first bytes choose the loader, and a ReplaySource lets the input be gone through again
 * from its start. Writing runs the other way: memory_of() rebuilds the memory that the format
 * writers take.
 */
#include <cstdio>

#include "a51_format.h"
#include "bix_format.h"
#include "byte_source.h"
#include "formatted_text.h"
#include "hex_format.h"
#include "iic_format.h"
#include "imgpack.h"
#include "memory_image.h"
#include "native_names.h"

namespace imgpack {
namespace {

// One more than the largest memory image: the bytes that telling the form by content may read.
constexpr std::size_t kLongestDetection = 0x10001;

std::optional<Failure> load(ByteSource& source, InputKind kind, MemoryImage& memory, Image& image) {
  switch (kind) {
    case InputKind::BIX: return load_bix(source, memory);
    case InputKind::IIC: return load_iic(source, memory, image.iic);
    case InputKind::HEX: return load_hex(source, memory, image.hex);
  }
  return std::nullopt;
}

// The form that the first bytes of source tell (see ReadSettings::form), IIC standing for "IIC
// if its layout holds"; nullopt when reading failed.
std::optional<InputKind> form_of_start(ByteSource& source) {
  constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  bool mark = true;  // the bytes before the one at seen begin a byte-order mark
  for (std::size_t seen = 0; seen < kLongestDetection; ++seen) {
    char c;
    const auto got = source.read(&c, 1);
    if (!got) return std::nullopt;
    // An input that ends before a telling byte, such as an empty one or one of blanks alone,
    // counts as BIX.
    if (*got == 0) return InputKind::BIX;
    const auto byte = static_cast<unsigned char>(c);
    if (seen == 0 && find_prom_type(byte) != nullptr) return InputKind::IIC;
    // EF BB BF 3A passes here three times and gives HEX at the colon; EF 3A fails on its second
    // byte and is BIX.
    if (mark && seen < sizeof kByteOrderMark && byte == kByteOrderMark[seen]) continue;
    if (mark && seen > 0 && seen < sizeof kByteOrderMark) return InputKind::BIX;  // a broken mark
    mark = false;
    if (byte == ':') return InputKind::HEX;
    if (byte != '\r' && byte != '\n' && byte != ' ' && byte != '\t') return InputKind::BIX;
  }
  return InputKind::BIX;
}

// The form by content: the source read again from its start once the first bytes told the form,
// and once more as BIX when it looked like IIC but its layout did not hold.
std::optional<Failure> load_by_content(ReplaySource& replay, MemoryImage& memory, Image& image) {
  const std::optional<InputKind> start = form_of_start(replay);
  if (!start) return Failure{kCannotReadInput, {}, {}};
  image.form = *start;
  replay.rewind();
  auto failure = load(replay, image.form, memory, image);
  // Only a layout fault falls back to BIX; a read error or a record reaching past the memory
  // carries another message and is returned as it is.
  if (image.form != InputKind::IIC || !failure || failure->message != kInvalidIic) return failure;
  image.form = InputKind::BIX;
  // load_iic may have stored records before it met the fault. Kept, they would stay marked present
  // wherever a shorter BIX input does not overwrite them.
  memory = MemoryImage(memory.size());
  image.iic = IicHeader{};
  replay.rewind();
  return load(replay, image.form, memory, image);
}

// A BIX source that goes on past the memory, for ReadSettings::whole_bix.
Failure longer_bix(std::uint32_t size) {
  if (size == 0x10000) {
    return Failure{"BIX image longer than 64 KiB.", "offset 0x10000",
                   "a byte past the controller's address space"};
  }
  // Offsets count from 0, so the first byte too many sits at the offset equal to size: 0x2000 for
  // a memory of 0x2000 bytes.
  return Failure{formatted("BIX image longer than its memory size 0x%X.", size),
                 formatted("offset 0x%04X", size), "a byte past the memory size"};
}

std::variant<Image, Failure> read(ByteSource& source, const ReadSettings& settings) {
  Image image;
  image.size = settings.size;
  // HEX is a mere placeholder when no form is set; load_by_content replaces it before choosing a
  // loader.
  image.form = settings.form.value_or(InputKind::HEX);
  MemoryImage memory(settings.size);
  ReplaySource replay(source, kLongestDetection);
  const auto failure = settings.form ? load(source, image.form, memory, image)
                                     : load_by_content(replay, memory, image);
  if (failure) return *failure;
  if (settings.whole_bix && image.form == InputKind::BIX) {
    char more;
    // Asks replay rather than source, because detection may already have taken this byte: 0x10001
    // blanks are all read before the BIX load starts.
    const std::optional<std::size_t> rest = replay.read(&more, 1);
    if (!rest) return Failure{kCannotReadInput, {}, {}};
    if (*rest != 0) return longer_bix(settings.size);
  }
  std::uint32_t position = 0;
  while (seek_present(memory, position)) {
    // Extends the run to the first absent byte or the end of memory. Bytes present at 0, 1, 2 and
    // 5 give a run of three at 0 and a run of one at 5.
    std::uint32_t end = position;
    while (end < memory.size() && memory.present[end] != 0) ++end;
    image.runs.push_back({position, {memory.data.begin() + position, memory.data.begin() + end}});
    position = end;
  }
  return image;
}

// Runs must lie within image.size, as those built by read() do; nothing is checked here. Where
// runs overlap, the later one wins.
MemoryImage memory_of(const Image& image) {
  MemoryImage memory(image.size);
  for (const Run& run : image.runs) {
    std::copy(run.bytes.begin(), run.bytes.end(), memory.data.begin() + run.address);
    std::fill_n(memory.present.begin() + run.address, run.bytes.size(), 1);
  }
  return memory;
}

// For IIC the counters cover load records only: one 16-byte segment under type 0xC2 counts 20
// bytes written, while the text holds 33 with its 8-byte header and 5-byte bootload block.
Output output(std::string bytes, const RunCounters& counters) {
  return Output{std::move(bytes), counters.bytes_written, counters.code_bytes};
}

}  // namespace

std::variant<Image, Failure> read_image(std::string_view bytes, const ReadSettings& settings) {
  MemorySource source(bytes);
  return read(source, settings);
}

std::variant<Image, Failure> read_image_file(const std::string& path,
                                             const ReadSettings& settings) {
  FileSource source;
  if (!source.open(path)) {
    return Failure{kCannotOpenInput, {}, {}, path + ": " + file_error_text(source.open_error())};
  }
  return read(source, settings);
}

// Returns an empty string when there is nothing to warn about. load_hex accepts a missing end
// record, so a caller learns of it here and not through a Failure.
std::string warning_text(const Image& image, const std::string& source_name) {
  if (image.form != InputKind::HEX || image.hex.end_record) return {};
  return "Warning: " + source_name + " ends without an end record; it may have been cut short.\n";
}

Output write_bix(const Image& image) {
  std::string bytes;
  RunCounters counters;
  write_bix(bytes, memory_of(image), counters);
  return output(std::move(bytes), counters);
}

// Fails only when settings.first_byte is not a known PROM type.
std::variant<Output, Failure> write_iic(const Image& image, const IicSettings& settings) {
  std::string bytes;
  RunCounters counters;
  if (auto failure = write_iic(bytes, settings, memory_of(image), counters)) return *failure;
  return output(std::move(bytes), counters);
}

Output write_a51(const Image& image, const A51Settings& settings) {
  std::string bytes;
  RunCounters counters;
  write_a51(bytes, settings, memory_of(image), counters);
  return output(std::move(bytes), counters);
}

}  // namespace imgpack
