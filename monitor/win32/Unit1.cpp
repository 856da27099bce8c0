#include "Unit1.h"

#include <dbt.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "poll.h"
#include "status_line.h"
#include "string_grid.h"
#include "windows_text.h"

using wiremon::win32::Checked;
using wiremon::win32::StringGrid;

namespace {

// The user's decimal separator, read afresh for every tick so that a change of the locale
// settings shows at once; "." when the locale gives none.
std::string DecimalSeparator() {
  wchar_t separator[LOCALE_NAME_MAX_LENGTH];
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                                     LOCALE_NAME_MAX_LENGTH);
  if (length <= 1) return ".";  // failed, or the empty text
  return Utf8Text(std::wstring_view(separator, length - 1));
}

std::wstring WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

}  // namespace

class TForm1::FormView final : public wiremon::PollView {
 public:
  explicit FormView(const TForm1Controls& controls)
      : controls_(controls), grid_(StringGrid::Of(controls.StringGrid1)) {}

  void SetCellText(int row, std::string_view text) override {
    grid_.SetCellText(row, WideText(text));
  }

  // Leaves an unchanged text alone, so that the caret and a selection in the box survive a tick.
  void SetEditText(std::string_view text) override {
    const std::wstring wide = WideText(text);
    if (WindowText(controls_.Edit1) != wide) {
      Checked(SetWindowTextW(controls_.Edit1, wide.c_str()), "SetWindowTextW");
    }
  }

 private:
  const TForm1Controls& controls_;
  StringGrid& grid_;
};

namespace {

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extended_style;
};

ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
      return {L"Button", BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case ControlKind::kLabel:
      return {L"Static", SS_LEFTNOWORDWRAP, 0};
    case ControlKind::kEdit:
      return {L"Edit", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kGrid:
      return {StringGrid::kClassName, WS_BORDER, 0};  // a flat one-pixel border
  }
  return {};
}

// A label whose caption needs more room than its place grows to the left: the places are measured
// for the design font, a stand-in font may run wider, and the right edge keeps the label clear of
// what stands right of it (the grid).
void FitCaption(HWND label, const wiremon::LayoutRect& place, std::wstring_view caption,
                HFONT font) {
  const HDC dc = Checked(GetDC(label), "GetDC");
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  const BOOL measured =
      GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  Checked(measured, "GetTextExtentPoint32W");
  if (extent.cx > place.width) {
    Checked(SetWindowPos(label, nullptr, place.left + place.width - extent.cx, place.top,
                         extent.cx, place.height, SWP_NOZORDER | SWP_NOACTIVATE),
            "SetWindowPos");
  }
}

WNDCLASSEXW FormClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = procedure;
  description.hInstance = instance;
  description.hIcon = Checked(LoadIconW(instance, L"MAINICON"), "LoadIconW");
  description.hCursor = Checked(LoadCursorW(nullptr, IDC_ARROW), "LoadCursorW");
  description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  description.lpszClassName = kTForm1Form.class_name;
  return description;
}

}  // namespace

TForm1::TForm1(HINSTANCE instance, wiremon::ControllerReader& reader, wiremon::ReadingLog* log,
               std::span<const wiremon::WatchedValue> watch)
    : reader_(reader),
      form_class_(FormClass(instance, &TForm1::WindowProc)),
      grid_class_(StringGrid::Register(instance)),
      // A negative height asks for that character height, not that cell height.
      font_(Checked(
          CreateFontW(-kTForm1Layout.font_pixel_size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, WideText(kTForm1Layout.font_family).c_str()),
          "CreateFontW")),
      window_(Checked(
          CreateWindowExW(0, kTForm1Form.class_name, kTForm1Form.caption, WS_OVERLAPPEDWINDOW,
                          kTForm1Layout.rect.left, kTForm1Layout.rect.top, kTForm1Layout.rect.width,
                          kTForm1Layout.rect.height, nullptr, nullptr, instance, this),
          "CreateWindowExW")) {
  for (const auto& control : kTForm1Controls) {
    const ControlClass type = ClassOf(control.kind);
    const HWND parent = control.parent ? this->*control.parent : Handle();
    const DWORD style = WS_CHILD | WS_VISIBLE | type.style | (control.tab_stop ? WS_TABSTOP : 0);
    const HWND window = Checked(
        CreateWindowExW(type.extended_style, type.name, control.text, style, control.rect.left,
                        control.rect.top, control.rect.width, control.rect.height, parent,
                        nullptr, instance, const_cast<wiremon::GridLayout*>(control.grid)),
        "CreateWindowExW");
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    if (control.kind == ControlKind::kLabel) FitCaption(window, control.rect, control.text, font_.get());
    this->*control.window = window;
    if (focus_ == nullptr && control.tab_stop) focus_ = window;
  }
  view_ = std::make_unique<FormView>(*this);
  scheduler_.emplace(reader_, *view_, log, &DecimalSeparator, &std::chrono::steady_clock::now,
                     wiremon::kTickInterval, wiremon::TickScheduler::MayStart{}, watch);
  // Beyond the changes of device nodes that every top-level window is told of, the arrival of
  // any device interface. Without it the window still learns of those.
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  device_notification_ = RegisterDeviceNotificationW(
      Handle(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  reader_.Driver().DevicesChanged();
  if (!watch.empty()) {
    watch_rows_.emplace(watch);
    ShowWatchView();
  }
}

void TForm1::ShowWatchView() {
  for (const auto& control : kTForm1Controls) {
    const bool beside_grid = control.parent == &TForm1Controls::GroupBox1 &&
                             control.window != &TForm1Controls::StringGrid1;
    if (beside_grid) ShowWindow(this->*control.window, SW_HIDE);
  }
  const wiremon::WatchGridLayout& layout = kStringGrid1WatchLayout;
  Checked(SetWindowPos(StringGrid1, nullptr, layout.rect.left, layout.rect.top, layout.rect.width,
                       layout.rect.height, SWP_NOZORDER | SWP_NOACTIVATE),
          "SetWindowPos");
  StringGrid& grid = StringGrid::Of(StringGrid1);
  const std::vector<wiremon::WatchRow>& rows = watch_rows_->Rows();
  grid.ShowWatchList(layout, static_cast<int>(rows.size()));
  for (std::size_t row = 0; row < rows.size(); ++row) {
    grid.SetCellText(static_cast<int>(row), wiremon::kWatchNameColumn, WideText(rows[row].name));
    grid.SetCellText(static_cast<int>(row), wiremon::kWatchAddressColumn,
                     WideText(rows[row].address));
  }
  grid.InvalidateChangedRows();
}

TForm1::~TForm1() { scheduler_->Cancel(); }

void TForm1::Timer1Timer() {
  if (Handle() == nullptr) return;  // a destroyed window polls no more
  if (scheduler_->StartTick()) TickEnded();
}

void TForm1::TickEnded() {
  StringGrid& grid = StringGrid::Of(StringGrid1);
  if (!watch_rows_) {
    grid.InvalidateChangedRows();
    SetStatusLine(wiremon::StatusLineText(reader_.LastOpen(), scheduler_->Readings()));
    return;
  }
  watch_rows_->Take(scheduler_->WatchedReadings());
  const std::vector<wiremon::WatchRow>& rows = watch_rows_->Rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    grid.SetCellText(static_cast<int>(row), wiremon::kWatchValueColumn, WideText(rows[row].value));
    grid.SetMarked(static_cast<int>(row), rows[row].changed);
  }
  grid.InvalidateChangedRows();
  SetStatusLine(wiremon::WatchStatusLineText(reader_.LastOpen(), scheduler_->WatchedReadings()));
}

void TForm1::ShowLoading() {
  SetStatusLine(wiremon::kLoadingStatus);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Leaves an unchanged text alone: most ticks say what the one before said, and a label repaints
// on every change.
void TForm1::SetStatusLine(std::string_view text) {
  const std::wstring wide = WideText(text);
  if (WindowText(StatusLine) != wide) {
    Checked(SetWindowTextW(StatusLine, wide.c_str()), "SetWindowTextW");
  }
}

HANDLE TForm1::EventToWaitFor() {
  if (!scheduler_->Running() && !scheduler_->Stopped()) return nullptr;
  const std::optional<wiremon::WaitSource> events = reader_.Driver().Events();
  if (!events) {
    if (scheduler_->Stopped()) scheduler_->Resume();  // no arrival to wait for: tick on
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(events->native);
}

DWORD TForm1::WaitLimitMs() const {
  using std::chrono::milliseconds;
  const auto wake = scheduler_->NextWake();
  if (!wake) return INFINITE;
  const auto left = std::chrono::ceil<milliseconds>(*wake - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(left.count());
}

void TForm1::GoOn() {
  if (Handle() == nullptr) return;  // a destroyed window polls no more
  reader_.Driver().HandleEvents();
  if (scheduler_->GoOn()) TickEnded();
}

namespace {

void Dispatch(TForm1& form, MSG& message) {
  // Tab and the arrow keys move between the controls as in a dialog.
  if (IsDialogMessageW(form.Handle(), &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace

int RunMessageLoop(TForm1& form) {
  MSG message;
  for (;;) {
    // Until a message comes, the next tick is due or, with a read in flight, it ends or its time
    // is up; with no device, until it arrives or a message comes. Never asleep: a message is
    // handled as it comes.
    HANDLE event = form.EventToWaitFor();
    if (MsgWaitForMultipleObjectsEx(event != nullptr ? 1 : 0, &event, form.WaitLimitMs(),
                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_FAILED) {
      return 1;
    }
    form.GoOn();
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      Dispatch(form, message);
    }
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (wparam != kTimer1Id) break;
      GoOn();
      return 0;
    // Windows' own message loops (moving or sizing the window, a menu) leave RunMessageLoop
    // waiting: Timer1 goes on with the poll meanwhile.
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      Timer1.emplace(Handle(), kTimer1Id, Timer1IntervalMs());
      break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      Timer1.reset();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (const HWND focus = GetFocus(); focus != nullptr && IsChild(Handle(), focus)) {
          focus_ = focus;
        }
      }
      break;
    case WM_SETFOCUS:
      if (focus_ != nullptr) SetFocus(focus_);
      return 0;
    // A board may have arrived: the poll looks for it at once.
    case WM_DEVICECHANGE:
      if (wparam != DBT_DEVNODES_CHANGED && wparam != DBT_DEVICEARRIVAL) break;
      reader_.Driver().DevicesChanged();
      GoOn();
      return TRUE;
    case WM_DESTROY:
      if (device_notification_ != nullptr) UnregisterDeviceNotification(device_notification_);
      device_notification_ = nullptr;
      scheduler_->Cancel();
      Timer1.reset();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      const HWND window = Handle();
      window_.Forget();
      return DefWindowProcW(window, message, wparam, lparam);
    }
  }
  return DefWindowProcW(Handle(), message, wparam, lparam);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetLastError(0);
    if (SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams)) == 0 &&
        GetLastError() != 0) {
      return FALSE;  // CreateWindowExW fails
    }
  }
  auto* const form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr || form->Handle() != window) {
    return DefWindowProcW(window, message, wparam, lparam);  // before CreateWindowExW returned
  }
  // No exception may unwind through Windows' frames: a failure in a handler ends the program
  // with exit code 1.
  try {
    return form->HandleMessage(message, wparam, lparam);
  } catch (...) {
    DestroyWindow(window);
    PostQuitMessage(1);
    return 0;
  }
}
