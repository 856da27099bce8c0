// wiremon for Windows: shows a window of Korvo controller memory and the temperature it holds,
// read live through the vendor's host driver.

#include <windows.h>

#include "Unit1.h"
#include "controller_reader.h"
#include "win32_host_driver.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  try {
    wiremon::Win32HostDriver driver;
    wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
    TForm1 Form1(instance, reader);
    ShowWindow(Form1.Handle(), show);  // returns the previous visibility, not success

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
      // Tab and the arrow keys move between the controls as in a dialog.
      if (IsDialogMessageW(Form1.Handle(), &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return got < 0 ? 1 : static_cast<int>(message.wParam);
  } catch (...) {
    return 1;  // Windows refused the window; a program without a console has nowhere to say so
  }
}
