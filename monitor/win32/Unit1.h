#pragma once
// The monitor's one window on Win32. Its place, its font and its controls with their places and
// captions come from Unit1.ui through the headers make_form.py generates; its only behaviour is
// the timer handler, which runs one poll of the controller.

#include <windows.h>

#include <optional>

#include "Unit1_form.h"
#include "controller_reader.h"
#include "reading_log.h"
#include "win32_handles.h"

class TForm1 : public TForm1Controls {
 public:
  static constexpr UINT_PTR kTimer1Id = 1;

  // The reader (and the device behind it) is borrowed and must outlive the form, and so is `log`,
  // which receives every poll when given. The window is created hidden; Timer1 runs from here on,
  // at the form's interval raised to Windows' minimum (which Wine does not apply by itself); its
  // ticks arrive once messages are dispatched. Destroying the window, by closing it or with the
  // form, posts WM_QUIT: it is the program's main window. Throws std::system_error when Windows
  // refuses a part of it.
  TForm1(HINSTANCE instance, wiremon::ControllerReader& reader,
         wiremon::ReadingLog* log = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_.get(); }
  UINT Timer1IntervalMs() const { return Timer1->IntervalMs(); }

  // One poll: 42 blocking reads, then the grid cells and Edit1 are set and the log gets the
  // poll. It dispatches no messages, so no second tick can start inside it.
  void Timer1Timer();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  wiremon::ControllerReader& reader_;
  wiremon::ReadingLog* const log_;
  wiremon::win32::WindowClass form_class_;
  wiremon::win32::WindowClass grid_class_;
  wiremon::win32::Font font_;
  HWND focus_ = nullptr;  // the control that gets the focus back when the window is activated
  // Declared before the window: destroying the window (WM_DESTROY) stops it first.
  std::optional<wiremon::win32::Timer> Timer1;
  wiremon::win32::Window window_;
};
