/*
 * Holds a CombinedHostDriver to its choice between two drivers. A test builds a fresh Drivers,
 * sets the fields of the two fakes, calls the combined driver and then reads the counters and path
 * lists that the fakes kept. The fakes answer with different bytes, 0x11 and 0x22, so a reply
 * shows which of them was asked. An open settles who gets the requests, events and close that
 * follow, while listings, ticks and device changes must reach both fakes.
 */
#include "combined_host_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wiremon {
namespace {

// A driver that notes what it was asked and answers each request with its own byte.
struct NotingDriver final : ImmediateDriver {
  NotingDriver(std::uint8_t byte, std::intptr_t event) : reply(byte), events(event) {}

  std::uint8_t reply;
  std::intptr_t events;
  // Absent by default, so a test that sets nothing sees a legacy path tried on both fakes; the
  // KnowsNoDevice test rests on this.
  OpenResult open_result = OpenResult::kAbsent;
  std::vector<AttachedBoard> boards;
  std::size_t piece = 1;
  bool knows_no_device = false;
  // Kept apart so that a test can tell a plain open from one for writing.
  std::vector<std::string> opened, opened_for_writing;
  int closes = 0, handlings = 0, ticks = 0, changes = 0;

  OpenResult Open(const std::string& path) override {
    opened.push_back(path);
    return open_result;
  }
  OpenResult OpenForWriting(const std::string& path) override {
    opened_for_writing.push_back(path);
    return open_result;
  }
  // Takes the first listed board whatever path was opened, so a test must fill boards before it
  // asks.
  std::optional<AttachedBoard> OpenedBoard() const override {
    if (boards.empty()) return std::nullopt;
    return boards.front();
  }
  // The filter is ignored, so a listing shows the fake's boards whole and in their given order.
  std::vector<AttachedBoard> ListBoards(const std::function<bool(korvo::UsbId)>&) override {
    return boards;
  }
  void Close() override { ++closes; }
  // Sets just the first byte, which is the one ReadOne looks at.
  RequestResult Answer(const VendorRequestRecord&, OutputBuffer& output) override {
    output[0] = reply;
    return RequestResult::kDone;
  }
  std::size_t MaxMemoryPiece() const override { return piece; }
  // Fills the whole span before it ends the request, so a caller told kDone finds its last byte
  // set too.
  void StartMemoryRequest(VendorRequestRecord, std::span<std::uint8_t> data) override {
    std::fill(data.begin(), data.end(), reply);
    EndAtOnce(RequestResult::kDone);
  }
  // The number is a marker: tests compare it to see whose wait source was handed out.
  std::optional<WaitSource> Events() const override { return WaitSource{events}; }
  void HandleEvents() override { ++handlings; }
  bool KnowsNoDevice() const override { return knows_no_device; }
  void DevicesChanged() override { ++changes; }
  void BeginTick() override { ++ticks; }
};

constexpr char kLegacyPath[] = R"(\\.\korvo-0)";

// Members are built in the order declared and destroyed in reverse, so both fakes exist before
// combined takes them and outlast it. Keep combined last.
struct Drivers {
  NotingDriver legacy{0x11, 1};
  NotingDriver libusb{0x22, 2};
  CombinedHostDriver combined{legacy, libusb};

  std::uint8_t ReadOne() {
    // Starts zeroed, so a 0x11 or 0x22 read back must have been put there by a fake.
    OutputBuffer output{};
    EXPECT_EQ(combined.Request({.request = 0xA0, .length = 1, .direction = 1}, output),
              RequestResult::kDone);
    return output[0];
  }
};

TEST(CombinedHostDriver, TheLegacyDeviceWhenItOpensAndTheOtherDriverOtherwise) {
  // Only an absent legacy device lets the second driver try the same path; refused and busy are
  // final and returned as they are. Paths such as 001:004 skip the legacy driver even though it
  // would have opened them.
  const struct {
    const char* path;
    OpenResult legacy;
    std::vector<std::string> legacy_opened, libusb_opened;
    OpenResult result;
    std::uint8_t reply;  // whose request answers
  } cases[] = {
      {kLegacyPath, OpenResult::kOpened, {kLegacyPath}, {}, OpenResult::kOpened, 0x11},
      {kLegacyPath, OpenResult::kAbsent, {kLegacyPath}, {kLegacyPath}, OpenResult::kOpened, 0x22},
      {kLegacyPath, OpenResult::kRefused, {kLegacyPath}, {}, OpenResult::kRefused, 0x11},
      {kLegacyPath, OpenResult::kBusy, {kLegacyPath}, {}, OpenResult::kBusy, 0x11},
      {"001:004", OpenResult::kOpened, {}, {"001:004"}, OpenResult::kOpened, 0x22},
      {"0547:2131", OpenResult::kOpened, {}, {"0547:2131"}, OpenResult::kOpened, 0x22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " legacy " + std::to_string(static_cast<int>(c.legacy)));
    for (const bool writing : {false, true}) {
      // Built anew for each way of opening, since the counts below expect to start from zero.
      Drivers drivers;
      drivers.legacy.open_result = c.legacy;
      // The second driver would open anything here, so a kRefused or kBusy result can only be the
      // legacy driver's.
      drivers.libusb.open_result = OpenResult::kOpened;
      drivers.legacy.piece = 1;
      drivers.libusb.piece = 64;
      const OpenResult result =
          writing ? drivers.combined.OpenForWriting(c.path) : drivers.combined.Open(c.path);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(writing ? drivers.legacy.opened_for_writing : drivers.legacy.opened,
                c.legacy_opened);
      EXPECT_EQ(writing ? drivers.libusb.opened_for_writing : drivers.libusb.opened,
                c.libusb_opened);
      // The list for the other kind of open must stay empty: an open for writing may not be
      // preceded by a plain one, nor the reverse.
      EXPECT_TRUE((writing ? drivers.legacy.opened : drivers.legacy.opened_for_writing).empty());
      EXPECT_TRUE((writing ? drivers.libusb.opened : drivers.libusb.opened_for_writing).empty());

      // Everything after the open goes to the driver that answered it.
      const bool legacy = c.reply == 0x11;
      EXPECT_EQ(drivers.ReadOne(), c.reply);
      std::array<std::uint8_t, 3> bytes{};
      EXPECT_EQ(drivers.combined.MemoryRequest({.request = 0xA0, .direction = 1}, bytes),
                RequestResult::kDone);
      // Looks at the last of three bytes, which shows that the request covered the whole span even
      // for the legacy fake with its piece of 1.
      EXPECT_EQ(bytes[2], c.reply);
      EXPECT_EQ(drivers.combined.MaxMemoryPiece(), legacy ? 1u : 64u);
      EXPECT_EQ(drivers.combined.Events(), WaitSource{legacy ? 1 : 2});
      drivers.combined.HandleEvents();
      EXPECT_EQ(drivers.legacy.handlings, legacy ? 1 : 0);
      EXPECT_EQ(drivers.libusb.handlings, legacy ? 0 : 1);
      drivers.combined.Close();
      EXPECT_EQ(drivers.legacy.closes, legacy ? 1 : 0);
      EXPECT_EQ(drivers.libusb.closes, legacy ? 0 : 1);
    }
  }
}

TEST(CombinedHostDriver, OpenedBoardIsTheOpeningDriversOwn) {
  Drivers drivers;
  // The legacy fake stays absent, so the open falls through to this one. The legacy fake has no
  // boards either and would yield nullopt if it were asked by mistake.
  drivers.libusb.open_result = OpenResult::kOpened;
  drivers.libusb.boards = {{.id = korvo::UsbId{0x0547, 0x2131}, .place = "001:004"}};
  ASSERT_EQ(drivers.combined.Open(kLegacyPath), OpenResult::kOpened);
  EXPECT_EQ(drivers.combined.OpenedBoard(), drivers.libusb.boards.front());
}

TEST(CombinedHostDriver, ListsTheLegacyDevicesThenTheOtherDriversBoards) {
  Drivers drivers;
  drivers.legacy.boards = {{.id = std::nullopt, .place = kLegacyPath}};
  drivers.libusb.boards = {
      {.id = korvo::UsbId{0x0547, 0x2131}, .place = "001:004"},
      {.id = korvo::UsbId{0x04b4, 0x8613}, .place = "002:007", .accessible = false}};
  std::vector<AttachedBoard> expected = drivers.legacy.boards;
  // The comparison is element by element, so the order counts: legacy entries first, then the
  // others, including the one that is not accessible.
  expected.insert(expected.end(), drivers.libusb.boards.begin(), drivers.libusb.boards.end());
  EXPECT_EQ(drivers.combined.ListBoards([](korvo::UsbId) { return true; }), expected);
}

TEST(CombinedHostDriver, NoDeviceIsKnownOnlyWhenEveryDriverTheLastOpenTriedKnowsNone) {
  // For 001:004 only the second driver is tried, so its answer alone decides: false and true give
  // true. For the legacy path both are tried, and one false is enough to give false.
  const struct {
    const char* path;
    bool legacy_knows, libusb_knows, knows;
  } cases[] = {
      {kLegacyPath, true, true, true},   {kLegacyPath, false, true, false},
      {kLegacyPath, true, false, false}, {"001:004", false, true, true},
      {"001:004", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Drivers drivers;
    drivers.legacy.knows_no_device = c.legacy_knows;
    drivers.libusb.knows_no_device = c.libusb_knows;
    EXPECT_EQ(drivers.combined.Open(c.path), OpenResult::kAbsent);
    EXPECT_EQ(drivers.combined.KnowsNoDevice(), c.knows);
  }
}

TEST(CombinedHostDriver, TicksAndTheSystemsChangesReachBothDrivers) {
  Drivers drivers;
  // No open comes first, so both calls must get through without a driver having been chosen.
  drivers.combined.BeginTick();
  drivers.combined.DevicesChanged();
  EXPECT_EQ(drivers.legacy.ticks, 1);
  EXPECT_EQ(drivers.libusb.ticks, 1);
  EXPECT_EQ(drivers.legacy.changes, 1);
  EXPECT_EQ(drivers.libusb.changes, 1);
}

}  // namespace
}  // namespace wiremon
