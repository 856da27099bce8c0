// The line of progress of a load, against a clock that the test sets.
#include "progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wiremon {
namespace {

using namespace std::chrono_literals;

// Stands in for the screen and the clock. `now` moves only when a test adds to it, and `written`
// keeps each text apart, so a test can count writes as well as compare them. The lines made by
// Line() hold a pointer to this object, so it must stay in place and outlive them.
struct Terminal {
  ProgressLine::Clock::time_point now{};
  std::vector<std::string> written;

  ProgressLine Line(std::string name, std::size_t columns) {
    return ProgressLine(
        std::move(name), columns, [this] { return now; },
        [this](std::string_view text) { written.emplace_back(text); });
  }
};

constexpr LoadProgress kHalf{.written = 8192, .verified = 4096, .total = 8192};

// The second counts from the line's construction, the tenth from the last text shown. Here 999 ms
// is silent, 1000 ms shows 64 bytes, 1099 ms is dropped and 1100 ms shows again. A dropped call is
// not made up for later: its progress appears only if a later call brings it.
TEST(ProgressLine, ShowsNothingInTheFirstSecondThenAtMostEveryTenthOfASecond) {
  Terminal terminal;
  ProgressLine line = terminal.Line("fw.bix", 80);
  terminal.now += 999ms;
  line.Show(kHalf);
  EXPECT_TRUE(terminal.written.empty());
  terminal.now += 1ms;
  line.Show({.written = 64, .verified = 0, .total = 8192});
  terminal.now += 99ms;
  line.Show(kHalf);
  terminal.now += 1ms;
  line.Show(kHalf);
  EXPECT_EQ(terminal.written,
            (std::vector<std::string>{
                "\rwiremon: loading fw.bix: 64 of 8192 bytes written, 0 verified",
                "\rwiremon: loading fw.bix: 8192 of 8192 bytes written, 4096 verified"}));
}

// Finish() has nothing to clear when no line was shown, so it must not write even a carriage
// return.
TEST(ProgressLine, ALoadWithinASecondLeavesNothingOnTheTerminal) {
  Terminal terminal;
  ProgressLine line = terminal.Line("fw.bix", 80);
  terminal.now += 999ms;
  line.Show(kHalf);
  line.Finish();
  EXPECT_TRUE(terminal.written.empty());
}

// A width of 0 columns means no terminal. The 5 s rule out the silent first second as the reason
// for the empty list.
TEST(ProgressLine, NothingWithoutATerminal) {
  Terminal terminal;
  ProgressLine line = terminal.Line("fw.bix", 0);
  terminal.now += 5s;
  line.Show(kHalf);
  line.Finish();
  EXPECT_TRUE(terminal.written.empty());
}

TEST(ProgressLine, FinishClearsTheWidestLineShownForTheOutcome) {
  Terminal terminal;
  ProgressLine line = terminal.Line("fw.bix", 80);
  terminal.now += 2s;
  line.Show(kHalf);
  terminal.now += 1s;
  // "0" is three characters shorter than "4096", so 63 columns of text need three spaces to cover
  // the 66 already on screen.
  line.Show({.written = 8192, .verified = 0, .total = 8192});
  line.Finish();
  const std::string wide = "wiremon: loading fw.bix: 8192 of 8192 bytes written, 4096 verified";
  ASSERT_EQ(terminal.written.size(), 3u);
  // The shorter line covers the rest of the longer with spaces.
  EXPECT_EQ(terminal.written[1],
            "\rwiremon: loading fw.bix: 8192 of 8192 bytes written, 0 verified   ");
  // Blanks all 66 columns of the widest line, although the last text was shorter, then returns the
  // cursor to the start for whatever is printed next.
  EXPECT_EQ(terminal.written[2], "\r" + std::string(wide.size(), ' ') + "\r");
}

// A line may take one column less than the terminal has. Beside the name, the text here takes 60
// columns, so at 80 columns the name gets 79 - 60 = 19: "..." and its last 16 characters. At 20
// columns, 19 are usable: the 17 of the head and the two of "Ö". At 19 that letter no longer fits
// and is left out whole.
TEST(ProgressLine, NeverReachesTheTerminalsLastColumn) {
  const struct {
    std::string name;
    std::size_t columns;
    std::string line;
  } cases[] = {
      // 66 columns whole: it fits in 67, not in 66.
      {"fw.bix", 67, "wiremon: loading fw.bix: 8192 of 8192 bytes written, 4096 verified"},
      {"fw.bix", 66, "wiremon: loading ...ix: 8192 of 8192 bytes written, 4096 verified"},
      {"/home/user/projects/bench/firmware/build/fw.bix", 80,
       "wiremon: loading ...are/build/fw.bix: 8192 of 8192 bytes written, 4096 verified"},
      // A character beyond ASCII counts two columns.
      {"/tmp/Ölkühler/fw.bix", 83,
       "wiremon: loading /tmp/Ölkühler/fw.bix: 8192 of 8192 bytes written, 4096 verified"},
      {"/tmp/Ölkühler/fw.bix", 82,
       "wiremon: loading .../Ölkühler/fw.bix: 8192 of 8192 bytes written, 4096 verified"},
      // No room for the name: the line's head, in whole characters.
      {"fw.bix", 30, "wiremon: loading fw.bix: 8192"},
      {"Ölkühler", 20, "wiremon: loading Ö"},
      {"Ölkühler", 19, "wiremon: loading "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Terminal terminal;
    ProgressLine line = terminal.Line(c.name, c.columns);
    terminal.now += 1s;
    line.Show(kHalf);
    ASSERT_EQ(terminal.written.size(), 1u);
    EXPECT_EQ(terminal.written[0], "\r" + c.line);
  }
}

}  // namespace
}  // namespace wiremon
