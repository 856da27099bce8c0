// wiremon.exe's window with a simulated board instead of the host driver, for measuring its pace
// under Wine (the benchmark); simulated_run.h has the options. A console program, so that it can
// report on standard output. Not installed.

#include <windows.h>

#include "Unit1.h"
#include "controller_reader.h"
#include "simulated_controller.h"
#include "simulated_run.h"

int main(int argc, char* argv[]) {
  wiremon::SimulatedRun run;
  if (!run.Parse(argc, argv)) return 2;
  wiremon::SimulatedController board;
  board.memory[0x0119] = 0x91;  // 25.0625 degrees
  board.memory[0x011A] = 0x01;
  run.Apply(board, [] { PostQuitMessage(0); });
  wiremon::ControllerReader reader(board, wiremon::kDevicePath);
  int status = 0;
  {
    TForm1 form(GetModuleHandleW(nullptr), reader);
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    status = RunMessageLoop(form);
  }
  run.Report();
  return status;
}
