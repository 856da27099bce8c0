#pragma once
// The monitor's one window on Win32. Its place, its font and its controls with their places and
// captions come from Unit1.ui through the headers make_form.py generates; its only behaviour is
// the timer handler, which runs one poll of the controller and says on the status line what it
// found.

#include <windows.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "Unit1_form.h"
#include "controller_reader.h"
#include "poll.h"
#include "reading_log.h"
#include "tick_scheduler.h"
#include "watch_rows.h"
#include "win32_handles.h"

class TForm1 : public TForm1Controls {
 public:
  static constexpr UINT_PTR kTimer1Id = 1;

  // The reader (and the device behind it) is borrowed and must outlive the form, and so is `log`,
  // which receives every poll when given. The window is created hidden. The ticks run as
  // wiremon::TickScheduler has them, through GoOn: RunMessageLoop calls it after each wait, and
  // Timer1 while Windows runs a message loop of its own (moving or sizing the window, a menu). A
  // tick's reads run between the window's messages, each started when the one before has ended;
  // RunMessageLoop waits for the driver's events (HostDriver::Events) meanwhile, and while the
  // ticks are stopped (no device), when the window shows what the last tick showed, until
  // WM_DEVICECHANGE tells of a device that arrived (HostDriver::DevicesChanged): then the poll
  // looks for the board at once. Destroying the
  // window, by closing it or with the form, cancels the read in flight and posts WM_QUIT: it is the
  // program's main window. Throws std::system_error when Windows refuses a part of it.
  //
  // With a `watch` list (borrowed too), StringGrid1 shows a row per value as the form's watch
  // layout has it (kStringGrid1WatchLayout), in place of the fixed range, its labels and Edit1.
  TForm1(HINSTANCE instance, wiremon::ControllerReader& reader, wiremon::ReadingLog* log = nullptr,
         std::span<const wiremon::WatchedValue> watch = {});
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1();

  HWND Handle() const { return window_.get(); }
  UINT Timer1IntervalMs() const { return static_cast<UINT>(wiremon::kTickInterval.count()); }

  // Starts one poll (not while one runs): 42 reads; the grid cells are set after their reads,
  // Edit1 after the last one, then the grid is repainted and the log gets the poll, and the
  // status line says what the poll found (wiremon::StatusLineText). With a watch list, the poll
  // reads its pieces and the rows show the values once it has ended. With a driver whose requests
  // end at once, the whole poll runs within the call.
  void Timer1Timer();

  // Says on the status line that --load runs, and paints the window at once, for a load that
  // holds the thread next; the first tick that ends says what it found.
  void ShowLoading();

  // For the message loop: the event to wait for besides messages (null: none), the longest wait
  // before GoOn is due, and going on with the poll after a wait: the driver's events taken in,
  // then TickScheduler::GoOn.
  HANDLE EventToWaitFor();
  DWORD WaitLimitMs() const;
  void GoOn();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void ShowWatchView();
  void TickEnded();
  void SetStatusLine(std::string_view text);
  class FormView;

  wiremon::ControllerReader& reader_;
  wiremon::win32::WindowClass form_class_;
  wiremon::win32::WindowClass grid_class_;
  wiremon::win32::Font font_;
  HWND focus_ = nullptr;  // the control that gets the focus back when the window is activated
  std::unique_ptr<FormView> view_;
  std::optional<wiremon::TickScheduler> scheduler_;
  // The window's registration for device interfaces arriving; null where Windows refused it.
  HDEVNOTIFY device_notification_ = nullptr;
  std::optional<wiremon::WatchRows> watch_rows_;  // with a watch list
  // Armed while one of Windows' own message loops runs. Declared before the window: destroying
  // the window (WM_DESTROY) stops it first.
  std::optional<wiremon::win32::Timer> Timer1;
  wiremon::win32::Window window_;
};

// Dispatches the window's messages until WM_QUIT, and waits for the form's read in flight
// between them; returns WM_QUIT's exit code.
int RunMessageLoop(TForm1& form);
