#include "load_command.h"

#include <chrono>
#include <cstdio>
#include <variant>

#include "console.h"
#include "firmware_load.h"
#include "iic_format.h"
#include "program.h"

namespace wiremon {
namespace {

// Progress appears once a load has run this long, and is rewritten at most this often.
constexpr std::chrono::milliseconds kProgressDelay{1000};
constexpr std::chrono::milliseconds kProgressInterval{100};

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The line of progress on a terminal: shown once the load has taken kProgressDelay, then
// rewritten in place; Finish clears it for the outcome's line.
class ProgressLine {
 public:
  explicit ProgressLine(std::string name)
      : name_(std::move(name)), terminal_(StandardErrorIsTerminal()), start_(Clock::now()) {}

  void Show(const LoadProgress& progress) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < kProgressDelay || (shown_ && now - last_ < kProgressInterval)) return;
    last_ = now;
    std::string line = "\rwiremon: loading " + name_ + ": " + std::to_string(progress.written) +
                       " of " + std::to_string(progress.total) + " bytes written, " +
                       std::to_string(progress.verified) + " verified";
    width_ = std::max(width_, line.size());
    line.resize(width_, ' ');
    WriteStandardError(line);
    shown_ = true;
  }

  void Finish() {
    if (shown_) WriteStandardError("\r" + std::string(width_, ' ') + "\r");
  }

 private:
  using Clock = std::chrono::steady_clock;
  const std::string name_;
  const bool terminal_;
  const Clock::time_point start_;
  Clock::time_point last_;
  bool shown_ = false;
  std::size_t width_ = 0;
};

// The image that `request` names: a carried one by its name, else a file. The carried images are
// HEX text, which begins with ':', or flat images from 0x0000, which begin with the reset vector's
// jump (0x02): their bytes tell their form, so their one list stays the build's.
ImageInput FindImage(const LoadRequest& request, const CarriedImageLookup& carried) {
  if (const auto bytes = carried ? carried(request.image) : std::nullopt) {
    const ImageFormat form = bytes->starts_with(':') ? ImageFormat::kHex : ImageFormat::kBix;
    return ImageInput{request.image, bytes, request.format.value_or(form)};
  }
  return ImageInput{request.image, std::nullopt,
                    request.format.value_or(FormatFromName(request.image))};
}

int Refuse(const std::string& line) {
  WriteStandardError(line);
  return kExitError;
}

}  // namespace

int RunLoad(const LoadRequest& request, HostDriver& driver, const std::string& device_path,
            const CarriedImageLookup& carried) {
  const ImageInput input = FindImage(request, carried);
  auto read = ReadFirmwareImage(input, request.range);
  if (const auto* error = std::get_if<std::string>(&read)) return Refuse(*error);
  const FirmwareImage& image = std::get<FirmwareImage>(read);

  const std::uint8_t prom_type =
      request.prom_type.value_or(image.prom_type.value_or(kDefaultPromType));
  const PromType* const type = find_prom_type(prom_type);
  if (type == nullptr) {
    return Refuse("wiremon: " + Hex(prom_type, 2) +
                  " is not a PROM type (B0, B2, B4, B6, C0 or C2)\n");
  }
  const std::uint16_t control = type->release_address;
  if (control >= request.range.first && control <= request.range.last) {
    return Refuse("wiremon: the range " + Hex(request.range.first, 4) + "-" +
                  Hex(request.range.last, 4) + " holds the CPU control register " +
                  Hex(control, 4) + "\n");
  }

  ProgressLine progress(input.name);
  const LoadOutcome outcome = LoadFirmware(driver, device_path, image.runs, control,
                                           [&](const LoadProgress& done) { progress.Show(done); });
  progress.Finish();
  const std::string name = input.name;
  switch (outcome.kind) {
    case LoadOutcome::Kind::kLoaded: {
      const FirmwareRun& last = image.runs.back();
      WriteStandardError("wiremon: loaded " + name + ": " + std::to_string(ByteCount(image.runs)) +
                         " bytes from " + Hex(image.runs.front().address, 4) + " to " +
                         Hex(last.address + static_cast<unsigned>(last.bytes.size()) - 1, 4) +
                         ", verified; the CPU runs (" + Hex(control, 4) + " = 00)\n");
      return 0;
    }
    case LoadOutcome::Kind::kNoBoard:
      WriteStandardError("wiremon: no board at " + device_path + "; nothing was loaded\n");
      return kExitNoBoard;
    case LoadOutcome::Kind::kVerifyFailed:
      WriteStandardError("wiremon: verify failed at " + Hex(outcome.address, 4) + ": wrote " +
                         Hex(outcome.written, 2) + ", read " + Hex(outcome.read, 2) +
                         "; the CPU stays held in reset\n");
      return kExitVerifyFailed;
    case LoadOutcome::Kind::kBoardLost:
      WriteStandardError("wiremon: the board stopped answering at " + Hex(outcome.address, 4) +
                         " during the load of " + name + "; the load is incomplete\n");
      return kExitBoardLost;
  }
  return kExitBoardLost;
}

}  // namespace wiremon
