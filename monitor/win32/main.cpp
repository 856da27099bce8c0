// wiremon for Windows: shows a window of Korvo controller memory and the temperature it holds,
// read live through the vendor's host driver; with arguments, also --print, --log and the rest.

#include <windows.h>

#include "Unit1.h"
#include "controller_reader.h"
#include "program.h"
#include "win32_host_driver.h"
#include "windows_arguments.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  try {
    wiremon::Win32HostDriver driver;
    wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
    const wiremon::Start start = wiremon::StartProgram(windows_arguments(), reader);
    if (!start.open_window) return start.exit_code;
    TForm1 Form1(instance, reader, start.log.get());
    ShowWindow(Form1.Handle(), show);  // returns the previous visibility, not success
    return RunMessageLoop(Form1);
  } catch (...) {
    return 1;  // Windows refused the window; a program without a console has nowhere to say so
  }
}
