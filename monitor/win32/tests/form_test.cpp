// The Win32 window as wiremon creates it, against a fake of the host driver's Windows calls: its
// layout against the values of the form description, one timer tick through the message loop,
// and the grid's drawing. Needs a display (the tests run under Xvfb).

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <dbt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Unit1.h"
#include "controller_reader.h"
#include "form_expectations.h"
#include "string_grid.h"
#include "win32_host_driver.h"

namespace {

using wiremon::win32::StringGrid;

// Controller memory behind the driver's Windows calls; every read is logged by address. A stuck
// board leaves every request pending until it is cancelled, and the wait for it times out at once;
// the window cancels it once the request's time is over.
struct FakeBoard {
  std::array<std::uint8_t, 0x10000> memory{};
  std::vector<std::uint16_t> reads;
  std::atomic<int> open = 0;
  std::atomic<bool> present = true;
  std::atomic<DWORD> open_error = ERROR_FILE_NOT_FOUND;  // CreateFileA's while not present
  bool stuck = false;
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // a real one: the window waits

  static FakeBoard* current;
  static HANDLE WINAPI CreateFile(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                  HANDLE) {
    if (!current->present) {
      SetLastError(current->open_error);
      return INVALID_HANDLE_VALUE;
    }
    ++current->open;
    return reinterpret_cast<HANDLE>(current);
  }
  static BOOL WINAPI DeviceIoControl(HANDLE, DWORD, LPVOID input, DWORD, LPVOID output, DWORD,
                                     LPDWORD returned, LPOVERLAPPED) {
    const auto* record = static_cast<const std::uint8_t*>(input);
    const auto address = static_cast<std::uint16_t>(record[2] | record[3] << 8);
    current->reads.push_back(address);
    if (current->stuck) {
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    static_cast<std::uint8_t*>(output)[0] = current->memory[address];
    *returned = 1;
    return TRUE;
  }
  static BOOL WINAPI CloseHandle(HANDLE handle) {
    if (handle == reinterpret_cast<HANDLE>(current)) --current->open;
    return TRUE;  // the event is closed with the board
  }
  static HANDLE WINAPI CreateEvent(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR) {
    return current->event;
  }
  static DWORD WINAPI WaitForSingleObject(HANDLE, DWORD) { return WAIT_TIMEOUT; }
  static BOOL WINAPI CancelIoEx(HANDLE, LPOVERLAPPED) { return TRUE; }
  static BOOL WINAPI GetOverlappedResult(HANDLE, LPOVERLAPPED, LPDWORD, BOOL) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }

  FakeBoard() { current = this; }
  ~FakeBoard() {
    current = nullptr;
    ::CloseHandle(event);
  }
};
FakeBoard* FakeBoard::current = nullptr;

std::wstring Text(HWND window) {
  wchar_t text[256];
  return std::wstring(text, GetWindowTextW(window, text, 256));
}

// The expectations are ASCII.
std::wstring Wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring ClassName(HWND window) {
  wchar_t name[64];
  return std::wstring(name, GetClassNameW(window, name, 64));
}

// Dispatches messages, and lets `form` go on between them as RunMessageLoop does unless it is
// null (as in one of Windows' own message loops), until `done` holds; false after `timeout`.
bool DispatchUntil(TForm1* form, const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (form != nullptr) form->GoOn();
    if (done()) return true;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
      if (done()) return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

class FormTest : public testing::Test {
 protected:
  FakeBoard board;
  wiremon::Win32HostDriver driver{{&FakeBoard::CreateFile, &FakeBoard::DeviceIoControl,
                                   &FakeBoard::CloseHandle, &FakeBoard::CreateEvent,
                                   &FakeBoard::WaitForSingleObject, &FakeBoard::CancelIoEx,
                                   &FakeBoard::GetOverlappedResult}};
  wiremon::ControllerReader reader{driver, wiremon::kDevicePath};
  TForm1 form{GetModuleHandleW(nullptr), reader};

  // Lets the poll tick once, and the tick end; the tick's reads are in board.reads.
  void RunOneTick() {
    const std::size_t before = board.reads.size();
    ASSERT_TRUE(
        DispatchUntil(&form, [&] { return board.reads.size() > before && board.open == 0; }))
        << "no tick came and ended";
  }
};

TEST_F(FormTest, OuterRectangleCaptionIconAndBackground) {
  using namespace wiremon::form_expectations;
  RECT outer;
  ASSERT_TRUE(GetWindowRect(form.Handle(), &outer));
  EXPECT_EQ(outer.left, kFormRect.left);
  EXPECT_EQ(outer.top, kFormRect.top);
  EXPECT_EQ(outer.right, kFormRect.left + kFormRect.width);
  EXPECT_EQ(outer.bottom, kFormRect.top + kFormRect.height);
  EXPECT_EQ(Text(form.Handle()), Wide(kFormCaption));
  EXPECT_EQ(ClassName(form.Handle()), Wide(kFormClass));
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0u);
  EXPECT_EQ(GetClassLongPtrW(form.Handle(), GCLP_HBRBACKGROUND),
            static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

// The member holding the window of the control the expectations name; nullptr for the form.
HWND TForm1Controls::*Member(std::string_view name) {
#define WIREMON_MEMBER(control, ...) \
  if (name == #control) return &TForm1Controls::control;
  WIREMON_FORM_CONTROLS(WIREMON_MEMBER)
#undef WIREMON_MEMBER
  return nullptr;
}

// The Win32 window class that stands for a class of the form description.
std::wstring WindowClass(std::string_view form_class) {
  if (form_class == "QGroupBox") return L"Button";
  if (form_class == "QLabel") return L"Static";
  if (form_class == "QLineEdit") return L"Edit";
  if (form_class == "QTableWidget") return L"TStringGrid";
  return L"?";
}

TEST_F(FormTest, ControlsAsTheFormDescriptionPlacesThem) {
  using namespace wiremon::form_expectations;
  for (const Control& expected : kControls) {
    SCOPED_TRACE(expected.name);
    const auto member = Member(expected.name);
    ASSERT_NE(member, nullptr);
    const HWND control = form.*member;
    ASSERT_NE(control, nullptr);
    const auto parent_member = Member(expected.parent);
    const HWND parent = parent_member != nullptr ? form.*parent_member : form.Handle();
    EXPECT_EQ(GetParent(control), parent);
    EXPECT_EQ(ClassName(control), WindowClass(expected.form_class));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(control, &rect));
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.top, expected.rect.top);
    EXPECT_EQ(rect.bottom, expected.rect.top + expected.rect.height);
    const std::wstring caption = Wide(expected.caption);
    EXPECT_EQ(Text(control), caption);  // Edit1: "n/a" before the first tick

    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(GetObjectW(handle, sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(std::wstring(font.lfFaceName), Wide(kFontFamily));
    EXPECT_EQ(font.lfHeight, -kFontPixelSize);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);

    // A label is wider than its place only as far as its caption needs, in the font it has, and
    // then grows to the left: its right edge stays clear of the grid.
    const int right = expected.rect.left + expected.rect.width;
    EXPECT_EQ(rect.right, right);
    if (std::string_view(expected.form_class) != "QLabel") {
      EXPECT_EQ(rect.left, expected.rect.left);
      continue;
    }
    const HDC dc = GetDC(control);
    SelectObject(dc, handle);
    SIZE extent{};
    GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &extent);
    ReleaseDC(control, dc);
    EXPECT_EQ(rect.left, std::min<LONG>(expected.rect.left, right - extent.cx));
  }
}

TEST_F(FormTest, GridIsFlatWithoutScrollBarsAndEditIsEditable) {
  using namespace wiremon::form_expectations;
  constexpr Rect designed = ControlNamed("StringGrid1").rect;
  const auto grid_style = GetWindowLongPtrW(form.StringGrid1, GWL_STYLE);
  EXPECT_TRUE(grid_style & WS_BORDER);
  EXPECT_FALSE(grid_style & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_FALSE(GetWindowLongPtrW(form.StringGrid1, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  RECT client;
  ASSERT_TRUE(GetClientRect(form.StringGrid1, &client));
  EXPECT_EQ(client.right, designed.width - 2);
  EXPECT_EQ(client.bottom, designed.height - 2);
  EXPECT_FALSE(GetWindowLongPtrW(form.Edit1, GWL_STYLE) & ES_READONLY);
  for (int row = 0; row < kGridRows; ++row) {
    EXPECT_EQ(StringGrid::Of(form.StringGrid1).CellText(row), L"");
  }
}

// Controller memory with the temperature bytes 0x91, 0x01 (25.0625 degrees) and every other
// byte its address's low byte.
void LoadTestMemory(FakeBoard& board) {
  for (int address = 0; address < 0x10000; ++address) {
    board.memory[address] = static_cast<std::uint8_t>(address);
  }
  board.memory[0x0119] = 0x91;
  board.memory[0x011A] = 0x01;
}

TEST_F(FormTest, OneTickReadsFortyTwoBytesAndShowsThem) {
  LoadTestMemory(board);
  RunOneTick();
  std::vector<std::uint16_t> expected;
  for (int address = 0x0119; address <= 0x0140; ++address) expected.push_back(address);
  expected.push_back(0x0119);
  expected.push_back(0x011A);
  EXPECT_EQ(board.reads, expected);
  EXPECT_EQ(board.open, 0);

  const StringGrid& grid = StringGrid::Of(form.StringGrid1);
  for (int row = 0; row < 39; ++row) {
    wchar_t cell[3];
    std::swprintf(cell, 3, L"%02X", board.memory[0x0119 + row]);
    EXPECT_EQ(grid.CellText(row), cell) << "row " << row;
  }
  EXPECT_EQ(Text(form.Edit1), L"25.0625");
}

TEST_F(FormTest, TimerRunsAtTheWindowsMinimumInterval) {
  EXPECT_EQ(form.Timer1IntervalMs(), 10u);
}

// With no board a tick shows FF and the ticks stop: the window waits for the driver's events and
// its messages, without a time limit. Windows' word of changed devices (WM_DEVICECHANGE) starts a
// tick at once: within the message, with a board that answers at once.
TEST_F(FormTest, NoBoardStopsTheTicksUntilItArrives) {
  LoadTestMemory(board);
  board.present = false;
  ASSERT_TRUE(DispatchUntil(&form, [&] { return form.EventToWaitFor() != nullptr; }))
      << "the window did not stop for the board";
  EXPECT_EQ(form.WaitLimitMs(), INFINITE);
  EXPECT_TRUE(board.reads.empty());
  EXPECT_EQ(Text(form.Edit1), L"-127.9375");
  EXPECT_EQ(StringGrid::Of(form.StringGrid1).CellText(0), L"FF");
  DispatchUntil(&form, [] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(board.reads.empty());

  board.present = true;
  DispatchUntil(
      &form, [] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(board.reads.empty()) << "the window looked for the board untold";
  // Changes that tell of no arrival leave the ticks stopped.
  SendMessageW(form.Handle(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
  EXPECT_TRUE(board.reads.empty());

  SendMessageW(form.Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  EXPECT_EQ(board.reads.size(), 42u);
  EXPECT_EQ(Text(form.Edit1), L"25.0625");
  EXPECT_EQ(form.EventToWaitFor(), nullptr);
}

// The status line says after each tick which board it read or why none; "loading" while a load
// runs before the first tick. A board that is absent stops the ticks until Windows tells of a
// change; one that is refused or busy does not.
TEST_F(FormTest, StatusLineSaysWhatEachTickFound) {
  EXPECT_EQ(Text(form.StatusLine), L"");
  form.ShowLoading();
  EXPECT_EQ(Text(form.StatusLine), L"loading");
  LoadTestMemory(board);
  RunOneTick();
  EXPECT_EQ(Text(form.StatusLine), LR"(polling \\.\korvo-0)");
  const std::pair<DWORD, const wchar_t*> refusals[] = {{ERROR_ACCESS_DENIED, L"access refused"},
                                                       {ERROR_FILE_NOT_FOUND, L"no board"},
                                                       {ERROR_SHARING_VIOLATION, L"board busy"}};
  for (const auto& [error, text] : refusals) {
    SCOPED_TRACE(error);
    board.open_error = error;
    board.present = false;
    EXPECT_TRUE(DispatchUntil(&form, [&] { return Text(form.StatusLine) == text; }))
        << "no tick said so";
    EXPECT_EQ(StringGrid::Of(form.StringGrid1).CellText(0), L"FF");
    board.present = true;
    if (error == ERROR_FILE_NOT_FOUND) {
      EXPECT_NE(form.EventToWaitFor(), nullptr) << "the ticks went on";
      SendMessageW(form.Handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    }
    EXPECT_EQ(form.EventToWaitFor(), nullptr) << "the ticks stopped";
    RunOneTick();
    EXPECT_EQ(Text(form.StatusLine), LR"(polling \\.\korvo-0)");
  }
}

// Moving the window or opening a menu runs a message loop of Windows' own, in which Timer1 ticks
// the poll; after it, only the program's own loop does.
TEST_F(FormTest, ThePollGoesOnWhileWindowsRunsItsOwnMessageLoop) {
  LoadTestMemory(board);
  for (const auto& [enter, exit] : {std::pair{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE},
                                   std::pair{WM_ENTERMENULOOP, WM_EXITMENULOOP}}) {
    SendMessageW(form.Handle(), enter, 0, 0);
    const std::size_t before = board.reads.size();
    EXPECT_TRUE(DispatchUntil(nullptr, [&] { return board.reads.size() >= before + 84; }))
        << "no two ticks in Windows' loop " << enter;
    SendMessageW(form.Handle(), exit, 0, 0);
    const std::size_t after = board.reads.size();
    DispatchUntil(nullptr, [] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(board.reads.size(), after) << "ticks after Windows' loop " << enter << " ended";
  }
}

// A board that stopped answering costs each tick one request, cancelled after the request's time;
// the rest of the tick shows FF at once.
TEST_F(FormTest, AStuckBoardCostsOneRequestPerTick) {
  LoadTestMemory(board);
  board.stuck = true;
  ASSERT_TRUE(DispatchUntil(&form, [&] { return board.reads.size() >= 3; }))
      << "no third tick came";
  EXPECT_EQ(board.reads, std::vector<std::uint16_t>(3, 0x0119));
  EXPECT_EQ(board.open, 1);  // the third tick's
  const StringGrid& grid = StringGrid::Of(form.StringGrid1);
  for (int row = 0; row < 39; ++row) EXPECT_EQ(grid.CellText(row), L"FF") << "row " << row;
  EXPECT_EQ(Text(form.Edit1), L"-127.9375");
}

TEST_F(FormTest, TypedTextLastsUntilTheNextTick) {
  LoadTestMemory(board);
  RunOneTick();
  SendMessageW(form.Edit1, WM_CHAR, L'7', 0);
  const std::wstring typed = Text(form.Edit1);
  EXPECT_NE(typed, L"25.0625");
  EXPECT_NE(typed.find(L'7'), std::wstring::npos);
  RunOneTick();
  EXPECT_EQ(Text(form.Edit1), L"25.0625");
}

// 32-bit pixels of the grid's client area as the grid paints it.
struct GridPicture {
  int width, height;
  std::vector<std::uint32_t> pixels;
  COLORREF At(int x, int y) const {
    const std::uint32_t bgr = pixels[y * width + x];
    return RGB(bgr >> 16 & 0xFF, bgr >> 8 & 0xFF, bgr & 0xFF);
  }
};

GridPicture Paint(HWND grid) {
  RECT client;
  GetClientRect(grid, &client);
  GridPicture picture{client.right, client.bottom, {}};
  picture.pixels.resize(picture.width * picture.height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(dc, bitmap);
  SendMessageW(grid, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::copy_n(static_cast<const std::uint32_t*>(bits), picture.pixels.size(),
              picture.pixels.begin());
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return picture;
}

TEST_F(FormTest, GridDrawsFourteenPixelCellsWithTwoPixelLinesAndNoVerticalLines) {
  using namespace wiremon::form_expectations;
  LoadTestMemory(board);
  RunOneTick();
  const GridPicture picture = Paint(form.StringGrid1);
  ASSERT_EQ(picture.height, ControlNamed("StringGrid1").rect.height - 2);
  const COLORREF line = GetSysColor(COLOR_BTNFACE);
  const COLORREF cell = GetSysColor(COLOR_WINDOW);
  const COLORREF current = GetSysColor(COLOR_HIGHLIGHT);  // row 0, the grid has no focus
  ASSERT_NE(line, cell);
  for (int y = 0; y < picture.height; ++y) {
    const int row = y / kGridRowHeight;
    const COLORREF background = y % kGridRowHeight >= kGridCellHeight ? line
                                : row == 0                            ? current
                                                                      : cell;
    // Right of the text, and the last column of pixels: no vertical line anywhere.
    for (const int x : {40, picture.width - 1}) {
      ASSERT_EQ(picture.At(x, y), background) << "x " << x << ", y " << y;
    }
  }
  // Every row has text in it: some pixel left of x 40 that is not the background.
  for (int row = 1; row < kGridRows; ++row) {
    bool ink = false;
    for (int y = row * kGridRowHeight; y < row * kGridRowHeight + kGridCellHeight; ++y) {
      for (int x = 0; x < 40; ++x) ink = ink || picture.At(x, y) != cell;
    }
    EXPECT_TRUE(ink) << "row " << row;
  }
}

// With a watch list the grid shows a row per value as the form's watch layout has it, in place of
// the fixed range, its labels and Edit1: name, address and value as --print shows them, the value
// that changed last on the form's colour until the next change; rows that do not fit scroll.
TEST(WatchForm, ShowsARowPerValueAndMarksTheLastChange) {
  using namespace wiremon::form_expectations;
  FakeBoard board;
  board.memory[0x1802] = 0x02;
  board.memory[0x1803] = 0x02;
  board.memory[0x1804] = 0xAB;
  wiremon::Win32HostDriver driver{{&FakeBoard::CreateFile, &FakeBoard::DeviceIoControl,
                                   &FakeBoard::CloseHandle, &FakeBoard::CreateEvent,
                                   &FakeBoard::WaitForSingleObject, &FakeBoard::CancelIoEx,
                                   &FakeBoard::GetOverlappedResult}};
  wiremon::ControllerReader reader{driver, wiremon::kDevicePath};
  std::vector<wiremon::WatchedValue> values = {
      {.name = "ticks", .address = 0x1802, .size = 2, .type = wiremon::ValueType::kU16},
      {.name = "1804-1805", .address = 0x1804, .size = 2}};
  for (std::uint16_t address = 0x2000; address < 0x2040; ++address) {
    values.push_back({.name = "b", .address = address, .size = 1});
  }
  TForm1 form{GetModuleHandleW(nullptr), reader, nullptr, values};
  const auto run_one_tick = [&] {
    const std::size_t before = board.reads.size();
    return DispatchUntil(&form, [&] { return board.reads.size() > before && board.open == 0; });
  };

  RECT rect;
  ASSERT_TRUE(GetWindowRect(form.StringGrid1, &rect));
  MapWindowPoints(nullptr, form.GroupBox1, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, kWatchGridRect.left);
  EXPECT_EQ(rect.top, kWatchGridRect.top);
  EXPECT_EQ(rect.right - rect.left, kWatchGridRect.width);
  EXPECT_EQ(rect.bottom - rect.top, kWatchGridRect.height);
  EXPECT_TRUE(GetWindowLongPtrW(form.StringGrid1, GWL_STYLE) & WS_VSCROLL);
  for (const HWND hidden : {form.Edit1, form.Label24, form.Label6}) {
    EXPECT_FALSE(GetWindowLongPtrW(hidden, GWL_STYLE) & WS_VISIBLE);
  }
  EXPECT_TRUE(GetWindowLongPtrW(form.StatusLine, GWL_STYLE) & WS_VISIBLE);

  StringGrid& grid = StringGrid::Of(form.StringGrid1);
  EXPECT_EQ(grid.CellText(0, 0), L"ticks");
  EXPECT_EQ(grid.CellText(0, 1), L"1802");
  EXPECT_EQ(grid.CellText(0, 2), L"");
  ASSERT_TRUE(run_one_tick()) << "no tick came and ended";
  EXPECT_EQ(board.reads.size(), 68u);  // a byte a request
  EXPECT_EQ(grid.CellText(0, 2), L"514 (0x0202)");
  EXPECT_EQ(grid.CellText(1, 2), L"AB 00");
  EXPECT_FALSE(grid.Marked(0));
  EXPECT_FALSE(grid.Marked(1));
  EXPECT_EQ(Text(form.StatusLine), LR"(polling \\.\korvo-0)");

  board.memory[0x1805] = 0x01;
  ASSERT_TRUE(run_one_tick());
  EXPECT_EQ(grid.CellText(1, 2), L"AB 01");
  EXPECT_FALSE(grid.Marked(0));
  EXPECT_TRUE(grid.Marked(1));
  ASSERT_TRUE(run_one_tick());  // nothing changed: the mark stays
  EXPECT_TRUE(grid.Marked(1));

  // The header row, then the rows; the marked value cell on the changed colour.
  const GridPicture picture = Paint(form.StringGrid1);
  const int value_left = kWatchColumns[0].width + kWatchColumns[1].width;
  const COLORREF changed =
      RGB(kWatchChangedColor >> 16, kWatchChangedColor >> 8 & 0xFF, kWatchChangedColor & 0xFF);
  EXPECT_EQ(picture.At(5, kGridRowHeight / 2), GetSysColor(COLOR_BTNFACE));
  // The value column reaches past the client area, which the scroll bar narrows.
  ASSERT_LT(value_left + 60, picture.width);
  const int right = picture.width - 2;
  EXPECT_EQ(picture.At(right, 2 * kGridRowHeight + 2), changed);
  EXPECT_NE(picture.At(right, 1 * kGridRowHeight + 2), changed);
  EXPECT_NE(picture.At(value_left - 3, 2 * kGridRowHeight + 2), changed);

  board.memory[0x1802] = 0x03;
  ASSERT_TRUE(run_one_tick());
  EXPECT_EQ(grid.CellText(0, 2), L"515 (0x0203)");
  EXPECT_TRUE(grid.Marked(0));
  EXPECT_FALSE(grid.Marked(1));

  // 66 rows do not fit: a page down scrolls, the end shows the last row at the bottom.
  EXPECT_EQ(grid.TopRow(), 0);
  SendMessageW(form.StringGrid1, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(grid.TopRow(), 0);
  SendMessageW(form.StringGrid1, WM_VSCROLL, SB_BOTTOM, 0);
  RECT client;
  ASSERT_TRUE(GetClientRect(form.StringGrid1, &client));
  const int visible = (client.bottom - kGridRowHeight) / kGridRowHeight;
  EXPECT_EQ(grid.TopRow(), 66 - visible);
  // The rows shown from the top under the header: text in the first one's name cell.
  const GridPicture scrolled = Paint(form.StringGrid1);
  bool ink = false;
  for (int y = kGridRowHeight; y < kGridRowHeight + kGridCellHeight; ++y) {
    for (int x = 0; x < kWatchColumns[0].width; ++x) {
      ink = ink || scrolled.At(x, y) != GetSysColor(COLOR_WINDOW);
    }
  }
  EXPECT_TRUE(ink);
}

// Run with a German user locale (LC_ALL=de_DE.UTF-8 under Wine).
TEST_F(FormTest, GermanLocaleShowsADecimalComma) {
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  ASSERT_GT(GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH), 0);
  ASSERT_STREQ(locale, L"de-DE");
  LoadTestMemory(board);
  RunOneTick();
  EXPECT_EQ(Text(form.Edit1), L"25,0625");
}

}  // namespace
