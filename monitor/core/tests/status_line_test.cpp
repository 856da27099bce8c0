/*
 * Checks the status text that a window derives from two things: how the last open of the device
 * went, and whether the tick got an answer. The first test feeds hand-built values straight to the
 * text function. The other two drive a simulated board through a real reader, once with the fixed
 * range's poll and once with a watch list, and change the board's flags between ticks.
 */
#include "status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "poll.h"
#include "simulated_controller.h"
#include "watch_read.h"

namespace wiremon {
namespace {

// One board has a USB id and is named by id and place; the other has only a path, which then
// stands alone in the text.
const AttachedBoard kBoard{.id = korvo::UsbId{0x0547, 0x2131}, .place = "001:004"};
const AttachedBoard kWindowsBoard{.id = std::nullopt, .place = R"(\\.\korvo-0)"};

// A tick in which only read `answered` (or none) was answered.
TickReadings Tick(std::optional<int> answered) {
  // A given index must be below kReadsPerTick, as it goes unchecked into the array.
  TickReadings readings;
  readings.bytes.fill(kNoDeviceByte);
  if (answered) readings.answered[*answered] = true;
  return readings;
}

// An empty last_open means that nothing was opened yet; an empty answered means a tick in which
// every read failed.
struct StatusCase {
  const char* what;
  std::optional<OpenedDevice> last_open;
  std::optional<int> answered;
  const char* text;
};

TEST(StatusLineText, SaysWhichBoardIsPolledOrWhyNoneIs) {
  // A single answer is enough for "polling", wherever it falls: the rows try the first read, the
  // last and one between. Only an opened device with no answer at all is "not answering".
  const StatusCase cases[] = {
      {"before any open", std::nullopt, std::nullopt, ""},
      {"no board", OpenedDevice{OpenResult::kAbsent, {}}, std::nullopt, "no board"},
      {"refused", OpenedDevice{OpenResult::kRefused, {}}, std::nullopt, "access refused"},
      {"busy", OpenedDevice{OpenResult::kBusy, {}}, std::nullopt, "board busy"},
      {"polled", OpenedDevice{OpenResult::kOpened, kBoard}, 0, "polling 0547:2131 at 001:004"},
      {"the last read answered", OpenedDevice{OpenResult::kOpened, kBoard}, kReadsPerTick - 1,
       "polling 0547:2131 at 001:004"},
      {"by its path", OpenedDevice{OpenResult::kOpened, kWindowsBoard}, 5,
       R"(polling \\.\korvo-0)"},
      {"silent", OpenedDevice{OpenResult::kOpened, kBoard}, std::nullopt,
       "0547:2131 at 001:004 not answering"},
      {"silent by its path", OpenedDevice{OpenResult::kOpened, kWindowsBoard}, std::nullopt,
       R"(\\.\korvo-0 not answering)"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StatusLineText(c.last_open, Tick(c.answered)), c.text);
  }
  EXPECT_EQ(kLoadingStatus, "loading");
}

// Through the reader and a whole tick, as the window takes them.
TEST(StatusLineText, FollowsTheTicksOfTheReader) {
  SimulatedController board;
  ControllerReader reader(board, kDevicePath);
  NoView view;
  // No tick has run, so there is no open result to tell of and the text stays empty.
  EXPECT_EQ(StatusLineText(reader.LastOpen(), {}), "");

  TickReadings readings = Poll(reader, view, ".");
  EXPECT_EQ(StatusLineText(reader.LastOpen(), readings), R"(polling \\.\korvo-0)");

  // The same reader serves all four states, so each text can only be right if the tick opens the
  // device anew instead of keeping the earlier result.
  board.refused = true;
  readings = Poll(reader, view, ".");
  EXPECT_EQ(StatusLineText(reader.LastOpen(), readings), "access refused");

  board.refused = false;
  board.present = false;
  readings = Poll(reader, view, ".");
  EXPECT_EQ(StatusLineText(reader.LastOpen(), readings), "no board");

  // The board has to be back for this case: stuck only shows once the open succeeds, otherwise the
  // text would still be "no board".
  board.present = true;
  board.stuck = true;
  readings = Poll(reader, view, ".");
  EXPECT_EQ(StatusLineText(reader.LastOpen(), readings), R"(\\.\korvo-0 not answering)");
}

// A watch list's ticks say the same, as the reader opened the device for them.
TEST(StatusLineText, FollowsTheWatchTicksOfTheReader) {
  SimulatedController board;
  // A piece of 64 bytes holds the two-byte value whole, so one request can read it.
  board.max_piece = 64;
  ControllerReader reader(board, kDevicePath);
  const std::vector<WatchedValue> values = {{.name = "t", .address = 0x1800, .size = 2}};
  WatchRun run(reader, values);
  const struct {
    bool refused, present, stuck;
    const char* text;
  } cases[] = {{false, true, false, R"(polling \\.\korvo-0)"},
               {true, true, false, "access refused"},
               {false, false, false, "no board"},
               {false, true, true, R"(\\.\korvo-0 not answering)"}};
  // Each row sets all three flags, so none carries over from the row before.
  for (const auto& c : cases) {
    board.refused = c.refused;
    board.present = c.present;
    board.stuck = c.stuck;
    // The readings are compared right after Start with no wait between, so the tick must already
    // be complete here.
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(WatchStatusLineText(reader.LastOpen(), run.Readings()), c.text);
  }
}

}  // namespace
}  // namespace wiremon
