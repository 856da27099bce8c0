// wiremon with a simulated board instead of the host driver, for looking at the window without
// hardware (the screenshot test) and for measuring its pace (the benchmark); simulated_run.h has
// the options. Not installed.

#include <QCoreApplication>

#include "controller_reader.h"
#include "monitor_app.h"
#include "simulated_controller.h"
#include "simulated_run.h"

int main(int argc, char* argv[]) {
  wiremon::SimulatedRun run;
  if (!run.Parse(argc, argv)) return 2;
  wiremon::SimulatedController board;
  const std::uint8_t bytes[] = {0x91, 0x01,                                // 25.0625 degrees
                                0x00, 0x01, 0x0A, 0x3C, 0x7F, 0x80, 0xFF,  // var0 to var6
                                0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  for (std::size_t i = 0; i < std::size(bytes); ++i) board.memory[0x0119 + i] = bytes[i];
  run.Apply(board, [] { QCoreApplication::quit(); });
  wiremon::ControllerReader reader(board, wiremon::kDevicePath);
  const int status = wiremon::RunMonitor(argc, argv, reader);
  run.Report();
  return status;
}
