/*
 * Runs a firmware load from request to exit code and tells the outcome on standard error. The
 * image is found and read, the CPU control register is chosen and checked against the load's
 * range, and after that the board is taken, so a refused request never touches it. The load then
 * runs with its progress shown, and its result picks both the message and the exit code. The
 * register lookup is also open to other commands that drive the same register.
 */
#include "load_command.h"

#include <cstdio>
#include <variant>

#include "console.h"
#include "file_names.h"
#include "firmware_load.h"
#include "imgpack.h"
#include "progress_line.h"

namespace wiremon {
namespace {


// `digits` is a least width, padded with zeros: Hex(0xB2, 4) gives "0x00B2". The buffer has room
// for "0x", five digits and the terminator; snprintf cuts off what goes beyond.
std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The image that `request` names. A file always wins over a carried image: a name that holds a
// path separator of either platform, or that the file system holds, is a file; only a bare name
// that names nothing there is looked up among the carried images. Their bytes tell their form
// unless --format names it, so the carried images' one list stays the build's.
ImageInput FindImage(const LoadRequest& request, const CarriedImageLookup& carried) {
  // The colon makes a name such as "C:fw" count as a path, although it holds no slash.
  const bool bare = request.image.find_first_of("/\\:") == std::string::npos;
  if (bare && carried && !NameTaken(request.image)) {
    if (const auto bytes = carried(request.image)) {
      return ImageInput{request.image, bytes, request.format};
    }
  }
  return ImageInput{request.image, std::nullopt, request.format};
}

// For refusals made before the board is taken; `line` must bring its own line end.
int Refuse(const std::string& line) {
  WriteStandardError(line);
  return kExitError;
}

// The line for a load that the board stopped answering in: how far it got, the state the board
// is left in, and what to do.
std::string LostText(const LoadOutcome& outcome, const std::string& name, std::uint16_t control) {
  const std::string at = Hex(outcome.address, 4);
  // Opens with the separator and closes with the line end, so a message built below has to put it
  // last.
  const std::string advice = "; check the board's connection and load again\n";
  switch (outcome.step) {
    case LoadStep::kHold:
      return "wiremon: the board stopped answering when told to hold its CPU (" + at +
             " = 01); nothing of " + name + " was written" + advice;
    case LoadStep::kWrite:
      return "wiremon: the board stopped answering at " + at + " while " + name +
             " was written: writing had not finished, and the CPU stays held in reset" + advice;
    case LoadStep::kVerify:
      return "wiremon: the board stopped answering at " + at + " while " + name +
             " was read back: writing had finished, verifying had not, and the CPU stays held "
             "in reset" +
             advice;
    case LoadStep::kRelease:
      return "wiremon: " + name +
             " loaded and verified, but starting the CPU failed: it is still held (" +
             Hex(control, 4) + " = 01)" + advice;
  }
  // Reached only with a step that no case names; the line is then empty.
  return {};
}

}  // namespace

// `refusal` is set only when nothing is returned, so a caller must test the result before using
// the text.
std::optional<std::uint16_t> CpuControlRegister(std::uint8_t prom_type, std::string& refusal) {
  const imgpack::PromType* const type = imgpack::find_prom_type(prom_type);
  if (type == nullptr) {
    refusal = "wiremon: " + Hex(prom_type, 2) + " is not a PROM type (B0, B2, B4, B6, C0 or C2)\n";
    return std::nullopt;
  }
  return type->release_address;
}

int RunLoad(const LoadRequest& request, const BoardHolder& hold_board,
            const CarriedImageLookup& carried) {
  const ImageInput input = FindImage(request, carried);
  auto read = ReadFirmwareImage(input, request.range);
  if (const auto* error = std::get_if<std::string>(&read)) return Refuse(*error);
  // Refers into `read`, which therefore has to live until the outcome has been told.
  const FirmwareImage& image = std::get<FirmwareImage>(read);

  // The option beats the type the image names, and that beats the default: with neither given,
  // 0xB2 decides.
  const std::uint8_t prom_type =
      request.prom_type.value_or(image.prom_type.value_or(kDefaultPromType));
  std::string refusal;
  const std::optional<std::uint16_t> register_address = CpuControlRegister(prom_type, refusal);
  if (!register_address) return Refuse(refusal);
  const std::uint16_t control = *register_address;
  // Both ends of the range count. The test is on the range, not on the addresses the image fills,
  // so a range reaching the register is refused even if the image has no byte there. Firmware
  // written over the register would change whether the CPU is held while the load is still going
  // on.
  if (control >= request.range.first && control <= request.range.last) {
    return Refuse("wiremon: the range " + Hex(request.range.first, 4) + "-" +
                  Hex(request.range.last, 4) + " holds the CPU control register " +
                  Hex(control, 4) + "\n");
  }
  const std::string& name = input.name;
  // Takes the first run as the lowest, so the runs have to be in address order and there must be
  // at least one. This only warns: the load goes on.
  if (image.runs.front().address != 0) {
    WriteStandardError("wiremon: warning: '" + name +
                       "' holds nothing at 0x0000, the reset vector: the CPU will start with "
                       "whatever RAM holds there\n");
  }

  // Taken after the last check that can refuse the load, and owned here, so the holder is
  // destroyed on each way out below.
  const std::unique_ptr<HeldBoard> board = hold_board();
  if (!board) return kExitNoBoard;
  const std::string& device_path = board->Board().place;
  ProgressLine progress(name, StandardErrorColumns(), &ProgressLine::Clock::now,
                        &WriteStandardError);
  // The callback holds `progress` by reference, so it is good only while this call lasts.
  const LoadOutcome outcome = LoadFirmware(*board, device_path, image.runs, control,
                                           [&](const LoadProgress& done) { progress.Show(done); });
  // Progress and outcome share standard error, so the progress line is ended before an outcome is
  // written.
  progress.Finish();
  switch (outcome.kind) {
    case LoadOutcome::Kind::kLoaded: {
      // The end address is that of the last byte, hence the minus one: a last run of 16 bytes at
      // 0x0100 ends at 0x010F. Gaps between runs lie inside the span that is printed.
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
      WriteStandardError(LostText(outcome, name, control));
      return kExitBoardLost;
  }
  // A kind that no case names is reported by exit code alone, as a lost board.
  return kExitBoardLost;
}

}  // namespace wiremon
