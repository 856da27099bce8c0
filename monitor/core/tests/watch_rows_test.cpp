// The rows the window shows for a watch list, tick after tick.

#include "watch_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace wiremon {
namespace {

using B = std::vector<std::uint8_t>;

const std::vector<WatchedValue> kValues = {
    {.name = "ticks", .address = 0x1800, .size = 2, .type = ValueType::kI16},
    {.name = "1802-1803", .address = 0x1802, .size = 2}};

// Each tick's value texts (as --print shows them) and the rows marked changed after it: the rows
// whose text differs from the tick before, kept through ticks that change nothing.
TEST(WatchRows, ShowEachValueAsPrintDoesAndMarkTheLastChangeUntilTheNext) {
  const struct {
    const char* name;
    WatchReadings readings;
    std::vector<std::string> values;
    std::vector<bool> changed;
  } ticks[] = {
      {"first tick", {B{0xFD, 0xFF}, B{0x01, 0x02}}, {"-3 (0xFFFD)", "01 02"}, {false, false}},
      {"ticks changed", {B{0x05, 0x00}, B{0x01, 0x02}}, {"5 (0x0005)", "01 02"}, {true, false}},
      {"nothing changed", {B{0x05, 0x00}, B{0x01, 0x02}}, {"5 (0x0005)", "01 02"}, {true, false}},
      {"the bytes changed", {B{0x05, 0x00}, B{0x01, 0x03}}, {"5 (0x0005)", "01 03"}, {false, true}},
      {"both unanswered", {std::nullopt, std::nullopt}, {"", ""}, {true, true}},
      {"one answered again", {B{0x05, 0x00}, std::nullopt}, {"5 (0x0005)", ""}, {true, false}},
  };
  WatchRows rows(kValues);
  EXPECT_EQ(rows.Rows(),
            (std::vector<WatchRow>{
                {.name = "ticks", .address = "1800", .value = "", .changed = false},
                {.name = "1802-1803", .address = "1802", .value = "", .changed = false}}));
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.name);
    rows.Take(tick.readings);
    ASSERT_EQ(rows.Rows().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(rows.Rows()[i].name, kValues[i].name);
      EXPECT_EQ(rows.Rows()[i].value, tick.values[i]) << i;
      EXPECT_EQ(rows.Rows()[i].changed, tick.changed[i]) << i;
    }
  }
}

}  // namespace
}  // namespace wiremon
