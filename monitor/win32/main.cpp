// wiremon for Windows: shows a window of Korvo controller memory and the temperature it holds,
// read live through the vendor's host driver; with arguments, also --print, --log and the rest.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Unit1.h"
#include "controller_reader.h"
#include "program.h"
#include "win32_host_driver.h"
#include "windows_text.h"

namespace {

// The program's arguments in UTF-8, without the program name.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** const list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(wiremon::Utf8Text(list[i]));
  LocalFree(list);
  return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  try {
    wiremon::Win32HostDriver driver;
    wiremon::ControllerReader reader(driver, wiremon::kDevicePath);
    const wiremon::Start start = wiremon::StartProgram(Arguments(), reader);
    if (!start.open_window) return start.exit_code;
    TForm1 Form1(instance, reader, start.log.get());
    ShowWindow(Form1.Handle(), show);  // returns the previous visibility, not success
    return RunMessageLoop(Form1);
  } catch (...) {
    return 1;  // Windows refused the window; a program without a console has nowhere to say so
  }
}
